/*
 * Keeps the starts that are to happen later, delayed ones and restarts alike, in one map in the
 * registry, keyed by loadout identity and command. A start goes in with a timer; when that fires
 * the system is asked ahead, and the answer takes the start out and launches the entry as the
 * configuration holds it by then. The cancelling and dropping calls share one search, which also
 * marks ended processes whose restart is not in the map yet. A nonzero restart number tells a
 * restart from a delayed start.
 */
#include "waiting-starts.hpp"
#include "asked-ahead.hpp"
#include "launch.hpp"
#include "process-closer.hpp"
#include "ready-waits.hpp"
#include "program-records.hpp"
#include "registry.hpp"
#include "state-events.hpp"
#include "platform/timers.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <cmath>

namespace {

using Waiting = WaitingStarts::Waiting;

// The same text that restart-after-end.cpp builds from an EntryRef, so one key finds both a start
// and its restart series; the two must change together. Entries of one loadout with the same
// command share a key.
std::string keyOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	return std::to_string(loadoutId) + '\n' + entry.path + '\n' + entry.executable + '\n' + entry.arguments;
}

// The loadout of that identity as the configuration holds it now, and its entry of that key, switched on, with its
// place there; null when it holds none.
const ProgramEntry *entryNow(std::uint64_t loadoutId, const std::string &key, const Loadout *&loadout,
			     std::size_t &index)
{
	for (const Loadout &now : Config::instance().loadouts) {
		// The identity is tested in the loop's condition, so other loadouts are passed over at
		// once; on a match, index is left at the entry's place for the caller.
		for (index = 0; now.id == loadoutId && index < now.programs.size(); index++) {
			if (now.programs[index].enabled && keyOf(loadoutId, now.programs[index]) == key) {
				loadout = &now;
				return &now.programs[index];
			}
		}
	}
	return nullptr;
}

void startAnswered(const std::string &key)
{
	std::map<std::string, Waiting> &waiting = registry().waiting.waiting;
	// The key may by now belong to a newer start, not asked until its own timer fires; an older
	// answer must not launch that one early.
	const auto found = waiting.find(key);
	// Dropped meanwhile.
	if (found == waiting.end() || !found->second.asked)
		return;
	// Copied first, as erasing destroys the element while its loadout and launch tag are still
	// needed below.
	const Waiting start = found->second;
	waiting.erase(found);
	const Loadout *loadout = nullptr;
	std::size_t index = 0;
	const ProgramEntry *now = entryNow(start.loadoutId, key, loadout, index);
	if (!now) {
		stateChanged();
		return;
	}
	// A copy: starting may change the loadouts.
	const ProgramEntry entry = *now;
	if (!launchProgramTagged(EntryRef::of(*loadout, index, entry), entry, start.launchTag))
		blog(LOG_WARNING, "Failed to launch program: %s/%s", logText(entry.path).c_str(),
		     logText(entry.executable).c_str());
}

// A start that is due asks the system ahead first (asked-ahead.hpp), waiting meanwhile as it did.
void startNow(const std::string &key)
{
	std::map<std::string, Waiting> &waiting = registry().waiting.waiting;
	const auto found = waiting.find(key);
	if (found == waiting.end())
		return;
	// The start stays in the map while the system is asked, so a cancel still finds it and a
	// second start of its key is still refused.
	found->second.asked = true;
	found->second.timer = 0;
	const Loadout *loadout = nullptr;
	std::size_t index = 0;
	const ProgramEntry *now = entryNow(found->second.loadoutId, key, loadout, index);
	std::vector<std::string> files;
	if (now)
		files.push_back(now->path + "/" + now->executable);
	// Only the key is captured: the element may be erased before the answer comes. With the entry
	// gone the list is empty, and the answer then drops the start.
	whenAskedAhead(files, [key] { startAnswered(key); });
}

template <typename Chosen>
bool cancelWhere(Chosen chosen)
{
	// An end still asking the system has its restart to come: it is dropped as one waiting would be.
	for (auto &[handle, process] : registry().records) {
		if (!process->endAsking || !process->entry)
			continue;
		const EntryRef &ref = *process->entry;
		// Given restart number 1, so that a test for restarts only, as in dropPendingRestart,
		// takes it too.
		const Waiting restart{0, process->launchTag, {}, ref.loadoutId, 1};
		if (chosen(std::to_string(ref.loadoutId) + '\n' + ref.path + '\n' + ref.executable + '\n' +
				   ref.arguments,
			   restart))
			process->restartDropped = true;
	}
	std::map<std::string, Waiting> &waiting = registry().waiting.waiting;
	// Tells of starts taken out of the map only; a restart merely marked above does not count.
	bool any = false;
	for (auto start = waiting.begin(); start != waiting.end();) {
		if (chosen(start->first, start->second)) {
			// A restart dropped ends its series, which is keyed as its start is.
			if (start->second.restart != 0)
				registry().restarts.series.erase(start->first);
			timers::cancel(start->second.timer);
			start = waiting.erase(start);
			any = true;
		} else {
			++start;
		}
	}
	if (any)
		stateChanged();
	return any;
}

bool startAfterWait(const Loadout &loadout, const ProgramEntry &entry, std::uint64_t launchTag,
		    std::chrono::milliseconds wait, int restart)
{
	std::map<std::string, Waiting> &waiting = registry().waiting.waiting;
	const std::string key = keyOf(loadout.id, entry);
	// The first start of a key stands: a second one neither replaces it nor moves its due time.
	if (waiting.count(key))
		return false;
	waiting[key] = {timers::schedule(wait, [key] { startNow(key); }), launchTag, timers::now() + wait, loadout.id,
			restart};
	stateChanged();
	return true;
}

const Waiting *waitingFor(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::map<std::string, Waiting> &waiting = registry().waiting.waiting;
	const auto found = waiting.find(keyOf(loadout.id, entry));
	return found == waiting.end() ? nullptr : &found->second;
}

double secondsLeft(const Waiting &start)
{
	const std::chrono::duration<double> left = start.due - timers::now();
	// The due time has passed while the system is being asked; that reads as 0, not as a negative
	// wait.
	return std::max(left.count(), 0.0);
}

} // namespace

void startAfterDelay(const Loadout &loadout, const ProgramEntry &entry, std::uint64_t launchTag)
{
	// Seconds to whole milliseconds, 1.5 becoming 1500; the final 0 marks a plain delayed start.
	startAfterWait(loadout, entry, launchTag, std::chrono::milliseconds(std::llround(entry.delay * 1000)), 0);
}

bool restartAfterDelay(const Loadout &loadout, const ProgramEntry &entry, std::uint64_t launchTag,
		       std::chrono::milliseconds wait, int restart)
{
	return startAfterWait(loadout, entry, launchTag, wait, restart);
}

std::optional<double> secondsToStart(const Loadout &loadout, const ProgramEntry &entry)
{
	const Waiting *start = waitingFor(loadout, entry);
	// A restart is left to pendingRestart, so a waiting entry is reported by just one of the two.
	if (!start || start->restart != 0)
		return std::nullopt;
	return secondsLeft(*start);
}

std::optional<PendingRestart> pendingRestart(const Loadout &loadout, const ProgramEntry &entry)
{
	const Waiting *start = waitingFor(loadout, entry);
	if (!start || start->restart == 0)
		return std::nullopt;
	return PendingRestart{secondsLeft(*start), start->restart};
}

void dropStartsNoLongerWanted()
{
	cancelWhere([](const std::string &key, const Waiting &start) {
		const Loadout *loadout = nullptr;
		std::size_t index = 0;
		return !entryNow(start.loadoutId, key, loadout, index);
	});
	dropReadyWaitsNoLongerWanted();
}

void cancelWaitingStart(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::string key = keyOf(loadout.id, entry);
	cancelWhere([&key](const std::string &waitingKey, const Waiting &) { return waitingKey == key; });
	cancelReadyWait(loadout, entry);
}

bool dropWaitingStart(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::string key = keyOf(loadout.id, entry);
	// Unlike cancelWaitingStart, this leaves the entry's ready check and the entries held for it
	// alone.
	return cancelWhere([&key](const std::string &waitingKey, const Waiting &) { return waitingKey == key; });
}

bool dropPendingRestart(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::string key = keyOf(loadout.id, entry);
	return cancelWhere([&key](const std::string &waitingKey, const Waiting &start) {
		return waitingKey == key && start.restart != 0;
	});
}

void cancelWaitingStarts()
{
	// Matches ends still being asked about as well, so their restarts are dropped with the rest.
	cancelWhere([](const std::string &, const Waiting &) { return true; });
	cancelReadyWaits();
}

void cancelWaitingStartsOf(std::uint64_t launchTag)
{
	cancelWhere([launchTag](const std::string &, const Waiting &start) { return start.launchTag == launchTag; });
	cancelReadyWaitsOf(launchTag);
}
