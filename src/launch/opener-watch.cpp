/*
 * Follows the process that opens a document until it is known whether the document opened.
 * watchOpener puts a watch with a deadline into the registry; one timer, shared by the watches,
 * settles those decided and is scheduled again while others remain. A watch owns its opener's
 * handle, which is closed as the watch is dropped.
 */
#include "opener-watch.hpp"
#include "program-state.hpp"
#include "registry.hpp"
#include "platform/timers.hpp"

#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <optional>

namespace {

using Watch = OpenerWatches::Watch;

// Whether the outcome is known: the opener has exited, or it still runs once its time is up and so has opened the
// document. timeUp false: only an exit decides.
bool decide(const Watch &watch, bool timeUp)
{
	const std::optional<platform::ExitStatus> status = platform::exitStatus(watch.opener);
	if (status && *status != 0) {
		// The desktop's opener exits with small codes of its own.
		const int code = static_cast<int>(*status);
		blog(LOG_WARNING, "Failed to open file '%s', error code: %d",
		     logText(watch.document.executable).c_str(), code);
		recordOpenerFailure(watch.document, code);
		return true;
	}
	if (!status && !timeUp)
		return false;
	blog(LOG_INFO, "Successfully opened file: %s", logText(watch.document.executable).c_str());
	recordOpened(watch.document);
	return true;
}

void settle(timers::Clock::time_point now)
{
	std::vector<Watch> &watches = registry().openers.watches;
	for (auto it = watches.begin(); it != watches.end();) {
		if (decide(*it, now >= it->until)) {
			platform::closeHandle(it->opener);
			it = watches.erase(it);
		} else {
			++it;
		}
	}
}

void onCheck();

void scheduleCheck()
{
	OpenerWatches &openers = registry().openers;
	// A check already pending serves a new watch too: it comes within watchInterval of being
	// scheduled.
	if (openers.watches.empty() || openers.check != 0)
		return;
	const timers::Clock::time_point now = timers::now();
	std::chrono::milliseconds wait = watchInterval;
	// Rounded up, so that the check does not come just before the deadline: 0.4 ms left waits 1
	// ms, not 0.
	for (const Watch &watch : openers.watches)
		wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(watch.until - now));
	openers.check = timers::schedule(std::max(wait, std::chrono::milliseconds(0)), onCheck);
}

void onCheck()
{
	// Cleared first: scheduleCheck does nothing while an id is kept, and the watches left would
	// not be looked at again.
	registry().openers.check = 0;
	settle(timers::now());
	scheduleCheck();
}

} // namespace

void watchOpener(const EntryRef &document, platform::ProcessHandle opener)
{
	registry().openers.watches.push_back({document, opener, timers::now() + openerWatch});
	scheduleCheck();
}

bool documentOpening(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::vector<Watch> &watches = registry().openers.watches;
	return std::any_of(watches.begin(), watches.end(),
			   [&](const Watch &watch) { return watch.document.names(loadout.id, entry); });
}

void stopWatchingOpeners()
{
	OpenerWatches &openers = registry().openers;
	timers::cancel(openers.check);
	openers.check = 0;
	for (const Watch &watch : openers.watches) {
		// An opener that has exited is still recorded; one that still runs is let go with no
		// outcome.
		decide(watch, false);
		platform::closeHandle(watch.opener);
	}
	openers.watches.clear();
}
