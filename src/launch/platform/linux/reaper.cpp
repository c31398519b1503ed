// The reaper: collects the exit status of every child the backend started, on the host's event loop. An exited child
// is looked at before it is collected: until then nobody else can be given its id, so the members of the session it
// led, listed then, are certainly its own.
#include "launch/platform/linux/backend.hpp"
#include "launch/platform/timers.hpp"

#include <QEvent>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform::nix {

namespace {

struct Child {
	pid_t pid = 0;
	int fd = -1;
	bool keepSession = false;
	// False for a process that is not our child, which only its parent can collect: then only its end is seen.
	bool ours = true;
	std::shared_ptr<ChildState> state = std::make_shared<ChildState>();
	QSocketNotifier *notifier = nullptr;
	std::vector<std::function<void(ExitStatus status)>> onExit;
};

// Children are removed only by the reaping calls below, never from inside a notifier's own event.
std::vector<std::unique_ptr<Child>> children;

// As a shell reports it: the exit code, or 128 plus the signal that ended the child.
ExitStatus statusOf(const siginfo_t &info)
{
	return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

void listSession(pid_t leader, std::vector<ProcessRecord> &session)
{
	std::vector<ProcessRecord> records;
	readAllStats(records);
	for (const ProcessRecord &record : records) {
		if (record.sessionId == static_cast<ProcessId>(leader))
			session.push_back(record);
	}
}

bool hasEnded(int fd)
{
	pollfd entry = {fd, POLLIN, 0};
	return retryOnSignal([&entry] { return poll(&entry, 1, 0); }) > 0;
}

// Exit watches hear of it on the event loop, never from inside the call that noticed it: that may be the middle of
// a launch or a tree walk.
void deliverExit(std::vector<std::function<void(ExitStatus status)>> &watches, ExitStatus status)
{
	for (std::function<void(ExitStatus status)> &watch : watches)
		timers::schedule(std::chrono::milliseconds(0), [watch = std::move(watch), status] { watch(status); });
	watches.clear();
}

bool tryReap(Child &child)
{
	if (child.state->reaped)
		return true;
	if (!child.ours && !hasEnded(child.fd))
		return false;
	siginfo_t info = {};
	const int result = !child.ours ? -1 : retryOnSignal([&] {
		return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
	});
	if (result == 0 && info.si_pid == 0)
		return false;
	// Exited, or collected already by someone else in the host (ECHILD): either way the id is free for reuse after
	// this.
	if (result == 0) {
		child.state->status = statusOf(info);
		if (child.keepSession)
			listSession(child.pid, child.state->session);
		retryOnSignal([&child] { return waitpid(child.pid, nullptr, WNOHANG); });
	}
	child.state->reaped = true;
	deliverExit(child.onExit, child.state->status);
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

std::shared_ptr<const ChildState> reapWhenExited(pid_t pid, int watchFd, bool keepSession)
{
	auto child = std::make_unique<Child>();
	child->pid = pid;
	child->fd = watchFd;
	child->keepSession = keepSession;
	if (watchFd >= 0 && onEventLoopThread())
		child->notifier = new ExitNotifier(*child);
	std::shared_ptr<const ChildState> state = child->state;
	children.push_back(std::move(child));
	return state;
}

void notifyOnExit(const Process &process, std::function<void(ExitStatus status)> onExit)
{
	if (process.child && process.child->reaped) {
		std::vector<std::function<void(ExitStatus status)>> watches{std::move(onExit)};
		deliverExit(watches, process.child->status);
		return;
	}
	for (const std::unique_ptr<Child> &child : children) {
		if (process.child && child->state == process.child) {
			child->onExit.push_back(std::move(onExit));
			return;
		}
	}
	// Not ours: a descriptor of its own tells its end, with an unknown status.
	auto watched = std::make_unique<Child>();
	watched->pid = process.pid;
	watched->ours = false;
	watched->fd = fcntl(process.pidfd, F_DUPFD_CLOEXEC, 0);
	if (watched->fd < 0)
		return;
	watched->onExit.push_back(std::move(onExit));
	if (onEventLoopThread())
		watched->notifier = new ExitNotifier(*watched);
	children.push_back(std::move(watched));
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

void reapIfExited(const Process &process)
{
	if (!process.child || process.child->reaped)
		return;
	const auto found =
		std::find_if(children.begin(), children.end(),
			     [&process](const std::unique_ptr<Child> &child) { return child->state == process.child; });
	if (found != children.end() && tryReap(**found)) {
		release(**found);
		children.erase(found);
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
