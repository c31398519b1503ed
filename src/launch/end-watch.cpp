#include "end-watch.hpp"
#include "program-records.hpp"
#include "platform/timers.hpp"

#include <util/base.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

struct Ending {
	platform::ProcessHandle handle;
	// The end of the grace period; once the process has been forced, the moment to give up on it. Nothing until the
	// close that told it has told every other it ends.
	std::optional<timers::Clock::time_point> deadline;
	bool forced = false;
};

// In the order the processes were asked to end, which orders the lines of those seen ended together.
std::vector<Ending> endings;
timers::Id check = 0;

// Whether the watch is over: the process has ended, or it outlived being forced. One whose grace period is over is
// forced here.
bool finished(Ending &ending, timers::Clock::time_point now)
{
	if (platform::exitStatus(ending.handle)) {
		blog(LOG_INFO, "Successfully terminated process (handle: %p)", ending.handle);
		return true;
	}
	if (now < *ending.deadline)
		return false;
	if (ending.forced) {
		blog(LOG_WARNING, "Failed to terminate process (handle: %p), error code: %d", ending.handle, ETIMEDOUT);
		return true;
	}
	// Whether it worked shows at the next look: a process that ended meanwhile cannot be forced.
	platform::terminate(ending.handle, platform::Request::force);
	ending.forced = true;
	ending.deadline = now + forcedEndWait;
	return false;
}

// Those told to end together share one grace period, which starts once the last of them has been told: however long
// telling hundreds takes, none is forced before every one was asked, and all are forced together.
void settle(timers::Clock::time_point now)
{
	for (Ending &ending : endings) {
		if (!ending.deadline)
			ending.deadline = now + gracePeriod;
	}
	for (auto it = endings.begin(); it != endings.end();) {
		if (finished(*it, now)) {
			forgetProcess(it->handle);
			platform::closeHandle(it->handle);
			it = endings.erase(it);
		} else {
			++it;
		}
	}
}

// The time to the next deadline, but no longer than the time to the next look.
std::chrono::milliseconds untilNextDeadline(timers::Clock::time_point now, std::chrono::milliseconds longest)
{
	std::chrono::milliseconds wait = longest;
	for (const Ending &ending : endings)
		wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*ending.deadline - now));
	return std::max(wait, std::chrono::milliseconds(0));
}

void onCheck()
{
	check = 0;
	settleEndings();
}

void scheduleCheck()
{
	if (endings.empty() || check != 0)
		return;
	check = timers::schedule(untilNextDeadline(timers::now(), watchInterval), onCheck);
}

} // namespace

void watchEnding(platform::ProcessHandle handle)
{
	endings.push_back({handle, std::nullopt});
}

void settleEndings()
{
	settle(timers::now());
	scheduleCheck();
}

std::vector<platform::ProcessId> processesBeingEnded()
{
	settleEndings();
	std::vector<platform::ProcessId> ids;
	for (const Ending &ending : endings)
		ids.push_back(platform::processId(ending.handle));
	return ids;
}

void awaitEndings()
{
	timers::cancel(check);
	check = 0;
	for (settle(timers::now()); !endings.empty(); settle(timers::now())) {
		std::vector<platform::ProcessHandle> handles;
		for (const Ending &ending : endings)
			handles.push_back(ending.handle);
		platform::awaitEnd(handles, untilNextDeadline(timers::now(), gracePeriod + forcedEndWait));
	}
}
