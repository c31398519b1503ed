/*
 * Holds back the rest of a loadout until a started program is ready. checkReadiness stores a check
 * and looks at once; look finishes it or sets a timer for the next look, until it passes or its
 * deadline comes. Both ends go through finish, which launches the groups holdUntilReady put aside
 * for that entry, while the cancel functions drop checks and groups unlaunched. The state lives in
 * the registry, tied together by one key of loadout identity and command.
 */
#include "ready-waits.hpp"
#include "failure-reasons.hpp"
#include "output-log.hpp"
#include "process-closer.hpp"
#include "registry.hpp"
#include "state-events.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>

namespace {

using Check = ReadyWaits::Check;
using Held = ReadyWaits::Held;

// One string of four lines, such as 7, /opt, app and -x, so that a check, a held entry and the
// entry a group waits for can be compared directly.
std::string keyOf(std::uint64_t loadoutId, const std::string &path, const std::string &executable,
		  const std::string &arguments)
{
	return std::to_string(loadoutId) + '\n' + path + '\n' + executable + '\n' + arguments;
}

std::string keyOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	return keyOf(loadoutId, entry.path, entry.executable, entry.arguments);
}

std::string keyOf(const EntryRef &ref)
{
	return keyOf(ref.loadoutId, ref.path, ref.executable, ref.arguments);
}

ReadyWaits &waits()
{
	return registry().ready;
}

// The loadout of that identity as the configuration holds it now; null when none has it.
const Loadout *loadoutNow(std::uint64_t loadoutId)
{
	for (const Loadout &loadout : Config::instance().loadouts) {
		if (loadout.id == loadoutId)
			return &loadout;
	}
	return nullptr;
}

// The place of the entry of that key in the loadout, switched on; nothing when it holds none.
std::optional<std::size_t> placeOf(const Loadout &loadout, const std::string &key)
{
	for (std::size_t index = 0; index < loadout.programs.size(); index++) {
		if (loadout.programs[index].enabled && keyOf(loadout.id, loadout.programs[index]) == key)
			return index;
	}
	return std::nullopt;
}

bool wanted(std::uint64_t loadoutId, const std::string &key)
{
	const Loadout *loadout = loadoutNow(loadoutId);
	return loadout && placeOf(*loadout, key);
}

void endCheck(Check &check)
{
	timers::cancel(check.look);
	platform::endPortProbe(check.probe);
}

// The entries held for that entry go on, as their loadouts hold them now; one removed or switched off meanwhile is
// left out.
void releaseHeldAfter(const std::string &key)
{
	// Taken out before any launch: a launch that held entries again would change the vector under
	// the iterator.
	std::vector<Held> released;
	std::vector<Held> &held = waits().held;
	for (auto group = held.begin(); group != held.end();) {
		if (group->after == key) {
			released.push_back(std::move(*group));
			group = held.erase(group);
		} else {
			++group;
		}
	}
	for (const Held &group : released)
		launchHeld(group, false);
	if (!released.empty())
		stateChanged();
}

// The check is over, one way or the other: the entries held for it go on.
void finish(const std::string &key)
{
	// The key must be the caller's own copy: a reference into the map would dangle after the
	// erase, yet the release still needs it.
	const auto found = waits().checks.find(key);
	if (found == waits().checks.end())
		return;
	endCheck(found->second);
	// Erased before the release, so that holdsTheRest no longer finds this check while the held
	// entries launch.
	waits().checks.erase(found);
	stateChanged();
	releaseHeldAfter(key);
}

// A port that refuses is asked again at the next look; one still connecting is looked at again then.
bool passes(Check &check)
{
	if (check.check.kind == ReadyCheck::Kind::seconds)
		return timers::now() - check.since >= std::chrono::seconds(check.check.value);
	// A negative number means no probe is open. A pending probe is kept for the next look, so a
	// slow connection is not begun anew.
	if (check.probe < 0)
		check.probe = platform::beginPortProbe(static_cast<std::uint16_t>(check.check.value));
	const platform::PortAnswer answer = platform::lookAtPortProbe(check.probe);
	if (answer == platform::PortAnswer::pending)
		return false;
	platform::endPortProbe(check.probe);
	check.probe = -1;
	return answer == platform::PortAnswer::accepted;
}

void look(const std::string &key);

void scheduleLook(const std::string &key, Check &check)
{
	// Looks no later than the deadline: 10 seconds to wait with a timeout of 60 give a look at 10,
	// with a timeout of 5 one at 5.
	timers::Clock::time_point next = check.deadline;
	if (check.check.kind == ReadyCheck::Kind::seconds)
		next = std::min(next, check.since + std::chrono::seconds(check.check.value));
	// Rounded up, or the timer could fire a fraction of a millisecond early and find nothing due.
	const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - timers::now());
	check.look = timers::schedule(check.check.kind == ReadyCheck::Kind::port
					      ? std::min(wait, readyLookStep)
					      : std::max(wait, std::chrono::milliseconds(0)),
				      [key] { look(key); });
}

void look(const std::string &key)
{
	// Found by key at each look, because the check may have gone since the timer was set.
	const auto found = waits().checks.find(key);
	if (found == waits().checks.end())
		return;
	Check &check = found->second;
	check.look = 0;
	// Tested before the deadline, so a wait of 60 seconds with a timeout of 60 passes instead of
	// being reported as late.
	if (passes(check)) {
		blog(LOG_INFO, "Program '%s' is ready", logText(check.entry.executable).c_str());
		finish(key);
		return;
	}
	if (timers::now() >= check.deadline) {
		blog(LOG_WARNING, "Program '%s' is not ready after %d s; starting the rest of its loadout",
		     logText(check.entry.executable).c_str(), check.timeout);
		// Noted before finish, which destroys the check. Without a living process record there is
		// nothing to note.
		if (const std::shared_ptr<LaunchedProcess> process = check.process.lock())
			waits().notReady[process->handle] = {process, check.timeout};
		finish(key);
		return;
	}
	scheduleLook(key, check);
}

// Whether the record is that process's, still registered.
bool current(platform::ProcessHandle handle, const std::weak_ptr<LaunchedProcess> &process)
{
	const auto found = registry().records.find(handle);
	return found != registry().records.end() && !process.expired() && found->second == process.lock();
}

// A launch's turns on the host start what it was asked to, as launched; only the drops asked for (turns) take them.
template <typename Chosen>
void cancelWhere(Chosen chosen, bool turns = true)
{
	bool any = false;
	std::map<std::string, Check> &checks = waits().checks;
	std::vector<std::string> dropped;
	for (auto check = checks.begin(); check != checks.end();) {
		if (chosen(check->second.entry.loadoutId, check->first, check->second.launchTag)) {
			endCheck(check->second);
			dropped.push_back(check->first);
			check = checks.erase(check);
			any = true;
		} else {
			++check;
		}
	}
	std::vector<Held> &held = waits().held;
	for (auto group = held.begin(); group != held.end();) {
		if (group->turn != 0 && !turns) {
			++group;
			continue;
		}
		const std::size_t before = group->entries.size();
		group->entries.erase(std::remove_if(group->entries.begin(), group->entries.end(),
						    [&](const std::string &entry) {
							    return chosen(group->loadoutId, entry, group->launchTag);
						    }),
				     group->entries.end());
		any = any || group->entries.size() != before;
		// A check dropped drops what any launch holds for it, or nothing would ever let that go on.
		const bool awaitsDropped = std::find(dropped.begin(), dropped.end(), group->after) != dropped.end();
		// A launch's turn on the host awaits no entry: it goes with its entries.
		const bool awaitedDropped =
			group->turn == 0 && chosen(group->loadoutId, group->after, group->launchTag);
		// Cancelling A while B and C wait for it removes the whole group and starts neither.
		// Cancelling B alone leaves C waiting, and the group goes once it is empty.
		if (group->entries.empty() || awaitsDropped || awaitedDropped) {
			timers::cancel(group->next);
			group = held.erase(group);
			any = true;
		} else {
			++group;
		}
	}
	if (any)
		stateChanged();
}

} // namespace

void checkReadiness(const EntryRef &ref, const ProgramEntry &entry, const std::shared_ptr<LaunchedProcess> &process,
		    bool justStarted)
{
	const std::string key = keyOf(ref);
	// A check already under way is kept: a second start neither resets its clock nor overwrites
	// its timer and probe.
	if (ref.loadoutId == 0 || entry.waitUntil.kind == ReadyCheck::Kind::none || waits().checks.count(key))
		return;
	Check check;
	check.entry = ref;
	check.check = entry.waitUntil;
	check.timeout = entry.readyTimeout;
	check.process = process;
	check.since = timers::now();
	check.deadline = check.since + std::chrono::seconds(entry.readyTimeout);
	check.launchTag = process ? process->launchTag : 0;
	// A program found running was started before: its seconds have passed.
	if (entry.waitUntil.kind == ReadyCheck::Kind::seconds && !justStarted) {
		// No check is made, so finish would find nothing; the release is called directly.
		releaseHeldAfter(key);
		return;
	}
	// Stored before the look, which finds it by key. The first look may already pass and release
	// the held entries before this returns.
	waits().checks[key] = std::move(check);
	stateChanged();
	look(key);
}

void startCameToNoCheck(const EntryRef &ref)
{
	// Entries may have been held while the start was still delayed; with no check to finish, they
	// would go on waiting.
	releaseHeldAfter(keyOf(ref));
}

void readyWaitEnded(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status)
{
	if (!process->entry)
		return;
	const std::string key = keyOf(*process->entry);
	const auto found = waits().checks.find(key);
	// Compared by process, so the end of an earlier run does not end the check of a later one.
	if (found == waits().checks.end() || found->second.process.lock() != process)
		return;
	// An end asked for ("Quit Apps", Stop) drops what waits for it.
	if (process->phase != Phase::running) {
		cancelWhere([&key](std::uint64_t, const std::string &candidate, std::uint64_t) {
			return candidate == key;
		});
		return;
	}
	// A launcher that leaves its program in its session has not ended: the check goes on, watching the port or the
	// clock alone.
	if (sessionOutlives(process->id)) {
		// From here on no process end matches the check, startingOf gives no process id, and a
		// missed deadline leaves no note.
		found->second.process.reset();
		return;
	}
	const EntryRef entry = found->second.entry;
	ProgramEntry command(entry.path, entry.executable);
	command.arguments = entry.arguments;
	// An end within moments of the start has failed it already, in those words.
	if (outcomeOf(entry.loadoutId, command).kind != RecordedOutcome::Failed)
		recordFailure(entry, endedBeforeReadyReason(
					     status, lastOutputLine(outputLogPath(entry.loadout, entry.path,
										  entry.executable, entry.arguments))));
	// A failed program does not stop the others: those held for it start now.
	finish(key);
}

bool holdsTheRest(const Loadout &loadout, const ProgramEntry &entry)
{
	if (entry.waitUntil.kind == ReadyCheck::Kind::none)
		return false;
	// An entry still waiting for its own delay counts too, as its check comes only after its
	// start. The optional is tested for presence, so 0 seconds left still holds.
	return waits().checks.count(keyOf(loadout.id, entry)) || secondsToStart(loadout, entry);
}

void holdUntilReady(const Loadout &loadout, const ProgramEntry &entry, const std::vector<std::size_t> &held,
		    std::uint64_t launchTag)
{
	Held group = heldOf(loadout, held, launchTag);
	// Must equal the key its check is stored under, or finish would not find the group.
	group.after = keyOf(loadout.id, entry);
	group.afterName = entry.shownName();
	if (group.entries.empty())
		return;
	waits().held.push_back(std::move(group));
	stateChanged();
}

ReadyWaits::Held heldOf(const Loadout &loadout, const std::vector<std::size_t> &held, std::uint64_t launchTag)
{
	Held group;
	group.loadoutId = loadout.id;
	group.launchTag = launchTag;
	// Keys, not places, are kept, because the loadout may be edited meanwhile. The places must be
	// valid ones; they are not checked here.
	for (const std::size_t index : held)
		group.entries.push_back(keyOf(loadout.id, loadout.programs[index]));
	return group;
}

void launchHeld(const ReadyWaits::Held &group, bool answered)
{
	// A group carrying its own launched loadout is started from that, whatever the configuration
	// holds now.
	const Loadout *now = group.launched ? group.launched.get() : loadoutNow(group.loadoutId);
	if (!now)
		return;
	// A copy: launching may change the loadouts.
	const Loadout loadout = *now;
	std::vector<std::size_t> places;
	for (const std::string &entry : group.entries) {
		if (const std::optional<std::size_t> place = placeOf(loadout, entry))
			places.push_back(*place);
	}
	launchHeldEntries(loadout, places, group.launchTag, answered);
}

std::optional<StartingStatus> startingOf(const Loadout &loadout, const ProgramEntry &entry)
{
	const auto found = waits().checks.find(keyOf(loadout.id, entry));
	if (found == waits().checks.end())
		return std::nullopt;
	const Check &check = found->second;
	StartingStatus starting;
	if (check.check.kind == ReadyCheck::Kind::port) {
		starting.reason = waitingForPortReason(check.check.value);
	} else {
		// Rounded up and never below 0: with 10 s to wait and 3.2 s gone, the 6.8 s left are shown
		// as 7.
		const auto left = std::chrono::ceil<std::chrono::seconds>(
			check.since + std::chrono::seconds(check.check.value) - timers::now());
		starting.reason = waitingSecondsReason(static_cast<int>(std::max<long long>(left.count(), 0)));
	}
	if (const std::shared_ptr<LaunchedProcess> process = check.process.lock())
		starting.processId = process->id != 0 ? process->id : platform::processId(process->handle);
	return starting;
}

std::optional<std::string> heldReason(const Loadout &loadout, const ProgramEntry &entry)
{
	const std::string key = keyOf(loadout.id, entry);
	for (const Held &group : waits().held) {
		if (group.loadoutId == loadout.id &&
		    std::find(group.entries.begin(), group.entries.end(), key) != group.entries.end())
			return group.turn != 0 ? askingHostReason() : untilReadyReason(group.afterName);
	}
	return std::nullopt;
}

std::string notReadyReasonOf(platform::ProcessHandle handle)
{
	std::map<platform::ProcessHandle, ReadyWaits::NotReady> &notReady = waits().notReady;
	const auto found = notReady.find(handle);
	if (found == notReady.end())
		return std::string();
	// A handle closed and given again names another process.
	if (!current(handle, found->second.process)) {
		notReady.erase(found);
		return std::string();
	}
	return notReadyReason(found->second.timeout);
}

void cancelReadyWaits()
{
	cancelWhere([](std::uint64_t, const std::string &, std::uint64_t) { return true; });
}

void cancelReadyWait(const Loadout &loadout, const ProgramEntry &entry)
{
	// The key also matches groups waiting for this entry, so those go unlaunched with it.
	const std::string key = keyOf(loadout.id, entry);
	cancelWhere([&key](std::uint64_t, const std::string &candidate, std::uint64_t) { return candidate == key; });
}

void cancelReadyWaitsOf(std::uint64_t launchTag)
{
	cancelWhere([launchTag](std::uint64_t, const std::string &, std::uint64_t tag) { return tag == launchTag; });
}

bool dropFromHold(const Loadout &loadout, const ProgramEntry &entry)
{
	// Only membership ends here: the entry's own check and the groups waiting for it stay, unlike
	// with cancelReadyWait.
	const std::string key = keyOf(loadout.id, entry);
	bool held = false;
	std::vector<Held> &groups = waits().held;
	for (Held &group : groups) {
		const auto at = std::remove(group.entries.begin(), group.entries.end(), key);
		held = held || (group.loadoutId == loadout.id && at != group.entries.end());
		group.entries.erase(at, group.entries.end());
	}
	groups.erase(std::remove_if(groups.begin(), groups.end(),
				    [](const Held &group) {
					    // The group's timer goes with it, or it would fire for a group no longer
					    // there.
					    if (group.entries.empty())
						    timers::cancel(group.next);
					    return group.entries.empty();
				    }),
		     groups.end());
	if (held)
		stateChanged();
	return held;
}

void dropReadyWaitsNoLongerWanted()
{
	// The false leaves turns on the host alone. Switching off an awaited entry also drops the
	// group waiting for it.
	cancelWhere(
		[](std::uint64_t loadoutId, const std::string &key, std::uint64_t) { return !wanted(loadoutId, key); },
		false);
}
