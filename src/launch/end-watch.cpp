#include "end-watch.hpp"
#include "program-records.hpp"
#include "registry.hpp"
#include "platform/timers.hpp"

#include <util/base.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// Whether the watch is over: the process has ended, or it outlived being forced. One whose grace period is over is
// forced here.
bool finished(LaunchedProcess &ending, timers::Clock::time_point now)
{
	if (platform::exitStatus(ending.handle)) {
		blog(LOG_INFO, "Successfully terminated process (handle: %p)", ending.handle);
		return true;
	}
	if (now < *ending.deadline)
		return false;
	if (ending.phase == Phase::forced) {
		blog(LOG_WARNING, "Failed to terminate process (handle: %p), error code: %d", ending.handle, ETIMEDOUT);
		return true;
	}
	// Whether it worked shows at the next look: a process that ended meanwhile cannot be forced.
	platform::terminate(ending.handle, platform::Request::force);
	ending.phase = Phase::forced;
	ending.deadline = now + forcedEndWait;
	return false;
}

// Those told to end together share one grace period, which starts once the last of them has been told: however long
// telling hundreds takes, none is forced before every one was asked, and all are forced together.
void settle(timers::Clock::time_point now)
{
	Registry &launching = registry();
	std::vector<platform::ProcessHandle> &order = launching.endings.order;
	for (platform::ProcessHandle handle : order) {
		LaunchedProcess &ending = launching.recordFor(handle);
		if (!ending.deadline)
			ending.deadline = now + gracePeriod;
	}
	for (auto it = order.begin(); it != order.end();) {
		const platform::ProcessHandle handle = *it;
		if (finished(launching.recordFor(handle), now)) {
			forgetProcess(handle);
			platform::closeHandle(handle);
			it = order.erase(it);
		} else {
			++it;
		}
	}
}

// The time to the next deadline, but no longer than the time to the next look.
std::chrono::milliseconds untilNextDeadline(timers::Clock::time_point now, std::chrono::milliseconds longest)
{
	Registry &launching = registry();
	std::chrono::milliseconds wait = longest;
	for (platform::ProcessHandle handle : launching.endings.order)
		wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
					      *launching.recordFor(handle).deadline - now));
	return std::max(wait, std::chrono::milliseconds(0));
}

void onCheck()
{
	registry().endings.check = 0;
	settleEndings();
}

void scheduleCheck()
{
	Endings &endings = registry().endings;
	if (endings.order.empty() || endings.check != 0)
		return;
	endings.check = timers::schedule(untilNextDeadline(timers::now(), watchInterval), onCheck);
}

} // namespace

void watchEnding(platform::ProcessHandle handle)
{
	Registry &launching = registry();
	LaunchedProcess &ending = launching.recordFor(handle);
	ending.phase = Phase::ending;
	ending.deadline.reset();
	launching.endings.order.push_back(handle);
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
	for (platform::ProcessHandle handle : registry().endings.order)
		ids.push_back(platform::processId(handle));
	return ids;
}

void awaitEndings()
{
	Endings &endings = registry().endings;
	timers::cancel(endings.check);
	endings.check = 0;
	for (settle(timers::now()); !endings.order.empty(); settle(timers::now()))
		platform::awaitEnd(endings.order, untilNextDeadline(timers::now(), gracePeriod + forcedEndWait));
}
