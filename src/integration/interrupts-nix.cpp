#include "interrupts.hpp"

#include <QEvent>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

// The handler only writes a byte into a pipe, which is all a signal handler may safely do; a notifier on the UI
// thread's event loop reads it and calls the host's own handler there. The host's handler is kept as it was
// installed and is put back at unload, unless something replaced the plug-in's meanwhile.

namespace {

struct sigaction hosts = {};
int wakePipe[2] = {-1, -1};

void onInterrupt(int)
{
	const int saved = errno;
	const char wake = 1;
	const ssize_t written = write(wakePipe[1], &wake, 1);
	(void)written;
	errno = saved;
}

// Overriding event() rather than connecting to activated keeps one source for Qt 5.15 and Qt 6, whose activated
// signals differ.
class InterruptNotifier : public QSocketNotifier {
public:
	explicit InterruptNotifier(int fd) : QSocketNotifier(fd, QSocketNotifier::Read) {}

protected:
	bool event(QEvent *event) override
	{
		if (event->type() != QEvent::SockAct)
			return QSocketNotifier::event(event);
		char drained[16];
		while (read(wakePipe[0], drained, sizeof(drained)) > 0)
			continue;
		hosts.sa_handler(SIGINT);
		return true;
	}
};

InterruptNotifier *notifier = nullptr;

bool handledByHost(const struct sigaction &action)
{
	return !(action.sa_flags & SA_SIGINFO) && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

} // namespace

void deferInterruptsToEventLoop()
{
	struct sigaction current = {};
	if (notifier || sigaction(SIGINT, nullptr, &current) != 0 || !handledByHost(current))
		return;
	if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
		return;
	notifier = new InterruptNotifier(wakePipe[0]);
	struct sigaction ours = current;
	ours.sa_handler = onInterrupt;
	ours.sa_flags = (current.sa_flags & ~SA_RESETHAND) | SA_RESTART;
	sigaction(SIGINT, &ours, &hosts);
}

void restoreInterrupts()
{
	if (!notifier)
		return;
	struct sigaction current = {};
	if (sigaction(SIGINT, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
	    current.sa_handler == onInterrupt)
		sigaction(SIGINT, &hosts, nullptr);
	delete notifier;
	notifier = nullptr;
	close(wakePipe[0]);
	close(wakePipe[1]);
	wakePipe[0] = wakePipe[1] = -1;
}

// A handler installed with signal() or without SA_NODEFER runs with its signal blocked, as OBS 29's does.
bool insideInterruptHandler()
{
	sigset_t blocked;
	sigemptyset(&blocked);
	return pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGINT) == 1;
}
