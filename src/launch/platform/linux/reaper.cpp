// The reaper: notes the end of every process the backend watches and closes its pidfd then, and collects every child
// the backend started, on the host's event loop. An exited child is looked at before it is collected: until then
// nobody else can be given its id, so the members of the session it led, listed then, are certainly its own. Programs
// told to end together exit together: whatever notices one end collects every child that has ended by then, after
// one listing, instead of a listing of every process per child.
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

// The processes watched; removed only by reapExited, never from inside a notifier's own event.
std::vector<std::shared_ptr<ProcessState>> watched;

// As a shell reports it: the exit code, or 128 plus the signal that ended the child.
ExitStatus statusOf(const siginfo_t &info)
{
	return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

// Exit watches hear of it on the event loop, never from inside the call that noticed it: that may be the middle of
// a launch or a tree walk.
void deliverExit(std::vector<std::function<void(ExitStatus status)>> &watches, ExitStatus status)
{
	for (std::function<void(ExitStatus status)> &watch : watches)
		timers::schedule(std::chrono::milliseconds(0), [watch = std::move(watch), status] { watch(status); });
	watches.clear();
}

void noteEnd(ProcessState &state)
{
	state.exited = true;
	deliverExit(state.onExit, state.status);
	if (state.notifier)
		state.notifier->setEnabled(false);
	if (state.pidfd >= 0) {
		close(state.pidfd);
		state.pidfd = -1;
	}
}

// Whether the process has ended, which is noted then. A child of ours stays uncollected, its status read without
// collecting it; one collected by someone else in the host (ECHILD), like another's process, has a free id already.
bool lookForEnd(ProcessState &state)
{
	if (state.exited)
		return true;
	if (!state.ours) {
		if (!hasEnded(state))
			return false;
		state.reaped = true;
		noteEnd(state);
		return true;
	}
	siginfo_t info = {};
	const int result = retryOnSignal(
		[&] { return waitid(P_PID, static_cast<id_t>(state.pid), &info, WEXITED | WNOHANG | WNOWAIT); });
	if (result == 0 && info.si_pid == 0)
		return false;
	if (result == 0)
		state.status = statusOf(info);
	else
		state.reaped = true;
	noteEnd(state);
	return true;
}

// Notes the end of every watched process that has ended by now, with one poll over their pidfds, then collects the
// children among them after one listing of the processes for the members of their sessions, taken after each of
// those ends. What is done leaves the list only in reapExited, never inside a notifier's own event.
void collectEnded()
{
	std::vector<pollfd> entries;
	std::vector<ProcessState *> polled;
	for (const std::shared_ptr<ProcessState> &state : watched) {
		if (state->exited)
			continue;
		if (state->pidfd < 0) {
			lookForEnd(*state);
			continue;
		}
		entries.push_back({state->pidfd, POLLIN, 0});
		polled.push_back(state.get());
	}
	if (!entries.empty() && retryOnSignal([&entries] { return poll(entries.data(), entries.size(), 0); }) > 0) {
		for (size_t i = 0; i < entries.size(); i++) {
			if (entries[i].revents != 0)
				lookForEnd(*polled[i]);
		}
	}
	std::vector<ProcessRecord> listing;
	bool listed = false;
	for (const std::shared_ptr<ProcessState> &state : watched) {
		if (!state->exited || state->reaped)
			continue;
		if (state->keepSession) {
			if (!listed) {
				readAllStats(listing);
				listed = true;
			}
			for (const ProcessRecord &record : listing) {
				if (record.sessionId == static_cast<ProcessId>(state->pid))
					state->session.push_back(record);
			}
		}
		retryOnSignal([&state] { return waitpid(state->pid, nullptr, WNOHANG); });
		state->reaped = true;
	}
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
		if (lookForEnd(state))
			collectEnded();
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

} // namespace

ProcessState::~ProcessState()
{
	delete notifier;
	if (pidfd >= 0)
		close(pidfd);
}

bool hasEnded(const ProcessState &state)
{
	if (state.exited)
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
	if (state.exited) {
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
	collectEnded();
	for (auto it = watched.begin(); it != watched.end();) {
		if ((*it)->reaped) {
			delete (*it)->notifier;
			(*it)->notifier = nullptr;
			it = watched.erase(it);
		} else {
			++it;
		}
	}
}

// A child of ours that has ended is collected at once, and with it every other that ended meanwhile.
void reapIfExited(ProcessState &state)
{
	if (lookForEnd(state) && !state.reaped)
		collectEnded();
}

void stopReaping()
{
	reapExited();
	for (const std::shared_ptr<ProcessState> &state : watched) {
		delete state->notifier;
		state->notifier = nullptr;
	}
	watched.clear();
}

} // namespace platform::nix
