#include "launch.hpp"
#include "end-watch.hpp"
#include "launched-state.hpp"
#include "opener-watch.hpp"
#include "output-log.hpp"
#include "platform/platform.hpp"
#include "failure-reasons.hpp"
#include "host-turns.hpp"
#include "process-closer.hpp"
#include "process-names.hpp"
#include "program-records.hpp"
#include "ready-waits.hpp"
#include "registry.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>

namespace {

enum class Outcome { Started, AlreadyRunning, Failed };

struct StartReport {
	Outcome outcome;
	int error = 0;
	platform::ProcessHandle process = nullptr; // the process started, if one was
};

// The record of the entry's own process that runs; null for none.
std::shared_ptr<LaunchedProcess> runningRecordOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	for (platform::ProcessHandle handle : processesOf(loadoutId, entry)) {
		const std::shared_ptr<LaunchedProcess> &record = registry().records[handle];
		if (record->phase == Phase::running && !platform::exitStatus(handle))
			return record;
	}
	return nullptr;
}

// An entry found running is ready once its check passes.
void foundRunning(const EntryRef &ref, const ProgramEntry &entry)
{
	blog(LOG_INFO, "Program '%s' is already running, skipping launch", logText(entry.executable).c_str());
	checkReadiness(ref, entry, runningRecordOf(ref.loadoutId, entry), false);
}

StartReport startOrOpen(const EntryRef &ref, const ProgramEntry &entry, std::uint64_t launchTag)
{
	recordStartAttempt(ref);
	if (registeredProcessRuns(ref.loadoutId, entry) || registeredElsewhere(ref.loadoutId, entry) ||
	    runningAmong({{entry.executable, entry.arguments}}).front()) {
		foundRunning(ref, entry);
		return {Outcome::AlreadyRunning};
	}

	const std::string fullPath = entry.path + "/" + entry.executable;
	if (!platform::startsAsProcess(fullPath, entry.executable)) {
		const platform::OpenResult result = platform::openDocument(fullPath, entry.path);
		if (platform::isValidHandle(result.opener)) {
			watchOpener(ref, result.opener);
			return {Outcome::Started};
		}
		if (result.opened) {
			blog(LOG_INFO, "Successfully opened file: %s", logText(entry.executable).c_str());
			recordOpened(ref);
			return {Outcome::Started};
		}
		blog(LOG_WARNING, "Failed to open file '%s', error code: %d", logText(entry.executable).c_str(),
		     result.code);
		recordStartFailure(ref, result.code);
		return {Outcome::Failed, result.code};
	}

	const platform::StartResult result = platform::startProcess(
		fullPath, entry.path, entry.minimized, entry.hidden, entry.arguments,
		prepareOutputLog(outputLogPath(ref.loadout, entry.path, entry.executable, entry.arguments)));
	if (!platform::isValidHandle(result.handle)) {
		blog(LOG_WARNING, "Failed to launch process '%s', error code: %d", logText(entry.executable).c_str(),
		     result.error);
		recordStartFailure(ref, result.error);
		return {Outcome::Failed, result.error};
	}
	blog(LOG_INFO, "Successfully launched: %s (handle: %p)", logText(entry.executable).c_str(), result.handle);
	registerLaunchedProcess(result.handle, entry.keepRunning, launchTag, &ref);
	return {Outcome::Started, 0, result.handle};
}

// A program started for an entry with a ready check is starting until the check is over; a start that came to nothing
// to check lets what waits for the entry go on.
StartReport startEntry(const EntryRef &ref, const ProgramEntry &entry, std::uint64_t launchTag)
{
	const StartReport report = startOrOpen(ref, entry, launchTag);
	const auto record = report.process ? registry().records.find(report.process) : registry().records.end();
	if (record != registry().records.end())
		checkReadiness(ref, entry, record->second, true);
	else if (report.outcome != Outcome::AlreadyRunning)
		startCameToNoCheck(ref);
	return report;
}

// A copy of the loadout: the list may change while programs start, and a reference would not survive it. Entries
// switched off are skipped; those with a delay start later, on the event loop.
// One entry as a loadout's launch starts it, counted into the summary.
void launchEntry(const Loadout &loadout, std::size_t index, std::uint64_t launchTag, LaunchSummary &summary)
{
	const ProgramEntry &entry = loadout.programs[index];
	if (!entry.enabled) {
		summary.disabled++;
		summary.counted.push_back({index, LaunchSummary::Count::Disabled});
		return;
	}
	// A delayed entry whose program runs is not made to wait again: its row stays "Running".
	if (entry.delay > 0 && registeredProcessRuns(loadout.id, entry)) {
		foundRunning(EntryRef::of(loadout, index, entry), entry);
		summary.alreadyRunning++;
		summary.counted.push_back({index, LaunchSummary::Count::AlreadyRunning});
		return;
	}
	if (entry.delay > 0) {
		startAfterDelay(loadout, entry, launchTag);
		summary.waiting++;
		summary.counted.push_back({index, LaunchSummary::Count::Waiting});
		return;
	}
	const StartReport report = startEntry(EntryRef::of(loadout, index, entry), entry, launchTag);
	if (report.outcome == Outcome::AlreadyRunning) {
		summary.alreadyRunning++;
		summary.counted.push_back({index, LaunchSummary::Count::AlreadyRunning});
	} else if (report.outcome == Outcome::Started) {
		summary.started++;
		summary.counted.push_back({index, LaunchSummary::Count::Started});
	} else {
		summary.counted.push_back({index, LaunchSummary::Count::Failed});
		blog(LOG_WARNING, "Failed to launch program: %s/%s", logText(entry.path).c_str(),
		     logText(entry.executable).c_str());
		summary.failed++;
		summary.failures.push_back({entry.shownName(), report.error, startFailureReason(report.error)});
	}
}

void told(const Loadout &loadout, LaunchSummary &summary)
{
	Registry &launching = registry();
	summary.launchId = ++launching.lastLaunch;
	if (launching.launchObserver)
		launching.launchObserver(loadout, summary);
}

// The entries from that place on, held for the host and counted waiting; those switched off wait for nothing. False
// when no host is asked here.
bool holdRestForHost(const Loadout &loadout, const std::vector<std::size_t> &places, std::size_t from,
		     std::uint64_t launchTag, bool answered, LaunchSummary &summary)
{
	std::vector<std::size_t> held;
	for (std::size_t at = from; at < places.size(); at++)
		if (loadout.programs[places[at]].enabled)
			held.push_back(places[at]);
	if (held.empty() || !holdForHost(loadout, held, launchTag, answered))
		return false;
	for (std::size_t at = from; at < places.size(); at++) {
		if (!loadout.programs[places[at]].enabled) {
			launchEntry(loadout, places[at], launchTag, summary);
			continue;
		}
		summary.waiting++;
		summary.counted.push_back({places[at], LaunchSummary::Count::Waiting});
	}
	return true;
}

// The entries at those places, in that order. After one that must be ready first the rest are held for it and counted
// waiting, except those switched off and those whose program runs, which wait for nothing. Where the host is asked
// (host-turns.hpp), a launch first holds them all until it has answered, and then starts one per turn: answered, this
// is a turn.
void launchInOrder(const Loadout &loadout, const std::vector<std::size_t> &places, std::uint64_t launchTag,
		   LaunchSummary &summary, bool answered)
{
	for (std::size_t at = 0; at < places.size(); at++) {
		if ((at == 0) != answered && holdRestForHost(loadout, places, at, launchTag, answered, summary))
			return;
		const ProgramEntry &entry = loadout.programs[places[at]];
		launchEntry(loadout, places[at], launchTag, summary);
		if (!entry.enabled || !holdsTheRest(loadout, entry))
			continue;
		std::vector<std::size_t> held;
		for (std::size_t rest = at + 1; rest < places.size(); rest++) {
			const std::size_t index = places[rest];
			const ProgramEntry &later = loadout.programs[index];
			if (!later.enabled || registeredProcessRuns(loadout.id, later)) {
				launchEntry(loadout, index, launchTag, summary);
				continue;
			}
			held.push_back(index);
			summary.waiting++;
			summary.counted.push_back({index, LaunchSummary::Count::Waiting});
		}
		holdUntilReady(loadout, entry, held, launchTag);
		return;
	}
}

LaunchSummary launchPrograms(const Loadout loadout, std::uint64_t launchTag)
{
	LaunchSummary summary;
	summary.found = true;
	// A launch asked for starts each entry anew, in place of a restart it waits for.
	for (const ProgramEntry &entry : loadout.programs)
		dropPendingRestart(loadout, entry);
	std::vector<std::size_t> places(loadout.programs.size());
	for (std::size_t index = 0; index < places.size(); index++)
		places[index] = index;
	{
		const LaunchedStateBatch batch;
		launchInOrder(loadout, places, launchTag, summary, false);
	}
	told(loadout, summary);
	return summary;
}

} // namespace

// Counted in the launch that held them, which follows them by their states.
void launchHeldEntries(const Loadout &loadout, const std::vector<std::size_t> &entries, std::uint64_t launchTag,
		       bool answered)
{
	LaunchSummary uncounted;
	const LaunchedStateBatch batch;
	launchInOrder(loadout, entries, launchTag, uncounted, answered);
}

// A program started apart from any loadout belongs to no entry's state.
bool launchProgram(const ProgramEntry &entry)
{
	const EntryRef apart{std::string(), 0, entry.path, entry.executable, entry.shownName(), entry.arguments};
	return startEntry(apart, entry, 0).outcome != Outcome::Failed;
}

bool launchProgramTagged(const EntryRef &ref, const ProgramEntry &entry, std::uint64_t launchTag)
{
	return startEntry(ref, entry, launchTag).outcome != Outcome::Failed;
}

LaunchSummary launchEntryAtSummarized(std::size_t loadoutIndex, std::size_t entryIndex)
{
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	return loadoutIndex < loadouts.size() ? launchGivenEntrySummarized(loadouts[loadoutIndex], entryIndex)
					      : LaunchSummary();
}

LaunchSummary launchGivenEntrySummarized(const Loadout &given, std::size_t entryIndex)
{
	LaunchSummary summary;
	if (entryIndex >= given.programs.size())
		return summary;
	summary.found = true;
	// A copy, as for a whole loadout.
	Loadout loadout = given;
	// Asked for, it starts now: in place of its delayed start or its pending restart (a new series begins), and out
	// of any hold; what is held for it waits on.
	ProgramEntry &entry = loadout.programs[entryIndex];
	const bool waited = dropWaitingStart(loadout, entry);
	if (dropFromHold(loadout, entry) || waited)
		entry.delay = 0;
	launchInOrder(loadout, {entryIndex}, 0, summary, false);
	told(loadout, summary);
	return summary;
}

void observeLaunches(std::function<void(const Loadout &loadout, const LaunchSummary &summary)> observer)
{
	registry().launchObserver = std::move(observer);
}

LaunchSummary launchGivenLoadoutSummarized(const Loadout &loadout)
{
	return launchPrograms(loadout, 0);
}

LaunchSummary launchLoadoutSummarized(const std::string &name, std::uint64_t launchTag)
{
	Config &config = Config::instance();
	const std::string used = name.empty() ? config.currentLoadout : name;
	const Loadout *loadout = config.findLoadout(used);
	if (!loadout) {
		blog(LOG_WARNING, "Loadout '%s' not found", logText(used).c_str());
		return LaunchSummary();
	}
	return launchPrograms(*loadout, launchTag);
}

LaunchSummary launchLoadoutAtSummarized(std::size_t index, std::uint64_t launchTag)
{
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	return index < loadouts.size() ? launchPrograms(loadouts[index], launchTag) : LaunchSummary();
}

bool launchLoadout(const std::string &name)
{
	const LaunchSummary summary = launchLoadoutSummarized(name);
	return summary.found && summary.failed == 0;
}

bool launchLoadoutAt(std::size_t index)
{
	const LaunchSummary summary = launchLoadoutAtSummarized(index);
	return summary.found && summary.failed == 0;
}

const char *programFileFilter()
{
	return platform::programFileFilter();
}

bool canStartMinimized()
{
	return platform::canStartMinimized();
}

std::string storedPathOfChosen(const std::string &chosen)
{
	return platform::hostPathOf(chosen);
}

bool hostHasFile(const std::string &fullPath)
{
	return platform::hostHasFile(fullPath);
}

bool startsAsProgram(const std::string &fullPath)
{
	return platform::startsAsProcess(fullPath, fullPath.substr(fullPath.find_last_of("/\\") + 1));
}
