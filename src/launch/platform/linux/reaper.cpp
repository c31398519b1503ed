// The reaper: collects the exit status of every child the backend started, on the host's event loop, and closes the
// pidfd of each process it watches once that has ended. An exited child is looked at before it is collected: until
// then nobody else can be given its id, so the members of the session it led, listed then, are certainly its own.
#include "launch/platform/linux/backend.hpp"
#include "launch/platform/timers.hpp"

#include <QEvent>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace platform::nix {

namespace {

// The processes watched; removed only by the reaping calls below, never from inside a notifier's own event.
std::vector<std::shared_ptr<ProcessState>> watched;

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

// Exit watches hear of it on the event loop, never from inside the call that noticed it: that may be the middle of
// a launch or a tree walk.
void deliverExit(std::vector<std::function<void(ExitStatus status)>> &watches, ExitStatus status)
{
	for (std::function<void(ExitStatus status)> &watch : watches)
		timers::schedule(std::chrono::milliseconds(0), [watch = std::move(watch), status] { watch(status); });
	watches.clear();
}

bool tryReap(ProcessState &state)
{
	if (state.reaped)
		return true;
	if (!state.ours && !hasEnded(state))
		return false;
	siginfo_t info = {};
	const int result = !state.ours ? -1 : retryOnSignal([&] {
		return waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOHANG | WNOWAIT);
	});
	if (result == 0 && info.si_pid == 0)
		return false;
	// Exited, or collected already by someone else in the host (ECHILD): either way the id is free for reuse after
	// this.
	if (result == 0) {
		state.status = statusOf(info);
		if (state.keepSession)
			listSession(state.pid, state.session);
		retryOnSignal([&state] { return waitpid(state.pid, nullptr, WNOHANG); });
	}
	state.reaped = true;
	deliverExit(state.onExit, state.status);
	if (state.notifier)
		state.notifier->setEnabled(false);
	if (state.pidfd >= 0) {
		close(state.pidfd);
		state.pidfd = -1;
	}
	return true;
}

// A pidfd turns readable when its process exits. Overriding event() rather than connecting to activated keeps one
// source for Qt 5.15 and Qt 6, whose activated signals differ.
class ExitNotifier : public QSocketNotifier {
public:
	explicit ExitNotifier(ProcessState &watchedState)
	    : QSocketNotifier(watchedState.pidfd, QSocketNotifier::Read), state(watchedState)
	{
	}

protected:
	bool event(QEvent *event) override
	{
		if (event->type() != QEvent::SockAct)
			return QSocketNotifier::event(event);
		tryReap(state);
		return true;
	}

private:
	ProcessState &state;
};

void watch(const std::shared_ptr<ProcessState> &state)
{
	if (state->pidfd >= 0 && onEventLoopThread())
		state->notifier = new ExitNotifier(*state);
	watched.push_back(state);
}

void release(ProcessState &state)
{
	delete state.notifier;
	state.notifier = nullptr;
}

} // namespace

ProcessState::~ProcessState()
{
	delete notifier;
	if (pidfd >= 0)
		close(pidfd);
}

bool hasEnded(const ProcessState &state)
{
	if (state.reaped)
		return true;
	pollfd entry = {state.pidfd, POLLIN, 0};
	return state.pidfd >= 0 && retryOnSignal([&entry] { return poll(&entry, 1, 0); }) > 0;
}

void reapWhenExited(const std::shared_ptr<ProcessState> &child)
{
	watch(child);
}

void notifyOnExit(const Process &process, std::function<void(ExitStatus status)> onExit)
{
	ProcessState &state = *process.state;
	if (state.reaped) {
		std::vector<std::function<void(ExitStatus status)>> watches{std::move(onExit)};
		deliverExit(watches, state.status);
		return;
	}
	state.onExit.push_back(std::move(onExit));
	// Not ours: the reaper watches its end too, with an unknown status.
	if (!state.ours && state.onExit.size() == 1)
		watch(process.state);
}

void reapExited()
{
	for (auto it = watched.begin(); it != watched.end();) {
		if (tryReap(**it)) {
			release(**it);
			it = watched.erase(it);
		} else {
			++it;
		}
	}
}

// A watched one leaves the list at the next reapExited.
void reapIfExited(ProcessState &state)
{
	tryReap(state);
}

void stopReaping()
{
	reapExited();
	for (const std::shared_ptr<ProcessState> &state : watched)
		release(*state);
	watched.clear();
}

} // namespace platform::nix
