// The reaper: collects the exit status of every child the backend started, on the host's event loop.
#include "platform-nix.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>

#include <sys/wait.h>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform::nix {

namespace {

struct Child {
	pid_t pid = 0;
	int fd = -1;
	std::shared_ptr<bool> reaped = std::make_shared<bool>(false);
	QSocketNotifier *notifier = nullptr;
};

// Children are removed only by reapExited and stopReaping, never from inside a notifier's own event.
std::vector<std::unique_ptr<Child>> children;

bool tryReap(Child &child)
{
	if (*child.reaped)
		return true;
	const pid_t result = retryOnSignal([&child] { return waitpid(child.pid, nullptr, WNOHANG); });
	if (result == 0)
		return false;
	// Reaped now, or already by someone else in the host (ECHILD): either way the id is free for reuse.
	*child.reaped = true;
	if (child.notifier)
		child.notifier->setEnabled(false);
	if (child.fd >= 0) {
		close(child.fd);
		child.fd = -1;
	}
	return true;
}

// A pidfd turns readable when its process exits. Overriding event() rather than connecting to activated keeps one
// source for Qt 5.15 and Qt 6, whose activated signals differ.
class ExitNotifier : public QSocketNotifier {
public:
	explicit ExitNotifier(Child &watched) : QSocketNotifier(watched.fd, QSocketNotifier::Read), child(watched) {}

protected:
	bool event(QEvent *event) override
	{
		if (event->type() != QEvent::SockAct)
			return QSocketNotifier::event(event);
		tryReap(child);
		return true;
	}

private:
	Child &child;
};

bool onEventLoopThread()
{
	const QCoreApplication *app = QCoreApplication::instance();
	return app && QThread::currentThread() == app->thread();
}

void release(Child &child)
{
	delete child.notifier;
	child.notifier = nullptr;
	if (child.fd >= 0) {
		close(child.fd);
		child.fd = -1;
	}
}

} // namespace

std::shared_ptr<const bool> reapWhenExited(pid_t pid, int watchFd)
{
	auto child = std::make_unique<Child>();
	child->pid = pid;
	child->fd = watchFd;
	if (watchFd >= 0 && onEventLoopThread())
		child->notifier = new ExitNotifier(*child);
	std::shared_ptr<const bool> reaped = child->reaped;
	children.push_back(std::move(child));
	return reaped;
}

void reapExited()
{
	for (auto it = children.begin(); it != children.end();) {
		if (tryReap(**it)) {
			release(**it);
			it = children.erase(it);
		} else {
			++it;
		}
	}
}

void stopReaping()
{
	reapExited();
	for (const std::unique_ptr<Child> &child : children)
		release(*child);
	children.clear();
}

} // namespace platform::nix
