/*
 * Keeps what became of started programs in the shared registry: a record for each tracked process
 * and the last outcome of each entry. recordStartAttempt clears the outcome that the failure and
 * opened recorders write, while trackProcess ties a process to its entry and watches for its exit.
 * An exit is timed at once, then waits for the session listing before it is judged, passed to the
 * ready waits and the supervisor, and saved.
 */
#include "program-records.hpp"
#include "asked-ahead.hpp"
#include "failure-reasons.hpp"
#include "launched-state.hpp"
#include "output-log.hpp"
#include "ready-waits.hpp"
#include "registry.hpp"
#include "restart-after-end.hpp"
#include "state-events.hpp"
#include "platform/timers.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <memory>

namespace {

using EntryKey = EntryOutcomes::Key;

// The place in the loadout is not part of the key, so moving an entry keeps its outcome and
// identical entries share one.
EntryKey keyOf(std::uint64_t loadoutId, const std::string &path, const std::string &executable,
	       const std::string &arguments)
{
	return {loadoutId, path, executable, arguments};
}

EntryKey keyOf(const EntryRef &entry)
{
	return keyOf(entry.loadoutId, entry.path, entry.executable, entry.arguments);
}

// A program that exits this soon with a failing status did not really start.
constexpr std::chrono::seconds exitAtOnce{2};

void announce(ProgramEvent::Kind kind, const EntryRef &entry, bool restarting = false)
{
	announceProgramEvent({kind, entry.loadout, entry.index, entry.shownName, restarting, entry.path,
			      entry.executable, entry.arguments});
}

void fail(const EntryRef &entry, const std::string &reason)
{
	registry().outcomes.byEntry[keyOf(entry)] = {RecordedOutcome::Failed, reason};
	blog(LOG_INFO, "Reason for '%s': %s", logText(entry.executable).c_str(), reason.c_str());
	stateChanged();
}

// Any code but 0 is a failure: Windows's NTSTATUS codes, such as a crash's, read as negative numbers.
void afterExit(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status, bool atOnce)
{
	const EntryRef entry = *process->entry;
	// Three things must hold besides the early end: it was not asked for, the status is known and
	// it is not 0. Status 1 after 1.5 s fails the entry; the same status after 2 s does not.
	if (atOnce && process->phase == Phase::running && status != 0 && status != platform::unknownExit)
		fail(entry,
		     exitedAtOnceReason(status, lastOutputLine(outputLogPath(entry.loadout, entry.path,
									     entry.executable, entry.arguments))));
	// Has to follow the failure above: readyWaitEnded looks the outcome up and writes its own
	// reason only when none is recorded as Failed.
	readyWaitEnded(process, status);
	// A supervised launcher has ended once its session has; only an end Quickmuster did not ask for restarts it.
	superviseEnd(process, status, [entry](bool restarting) { announce(ProgramEvent::Exited, entry, restarting); });
	// A leader's end records the members of its session.
	saveLaunchedStateSoon();
}

// What follows an end asks whether the program's session outlives it: inside the Flatpak sandbox a listing of the
// host, asked for ahead and never waited for.
void onExit(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status)
{
	// Measured before the listing is asked for, whose delay could carry a quick exit past the two
	// seconds.
	const bool atOnce = timers::now() - process->startedAt < exitAtOnce;
	process->endAsking = true;
	whenAskedAhead({}, [process, status, atOnce] {
		process->endAsking = false;
		afterExit(process, status, atOnce);
	});
}

} // namespace

EntryRef EntryRef::of(const Loadout &loadout, std::size_t index, const ProgramEntry &entry)
{
	return {loadout.name, index, entry.path, entry.executable, entry.shownName(), entry.arguments, loadout.id};
}

bool EntryRef::names(std::uint64_t loadoutIdentity, const ProgramEntry &entry) const
{
	return loadoutId == loadoutIdentity && runs(entry);
}

bool EntryRef::runs(const ProgramEntry &entry) const
{
	return path == entry.path && executable == entry.executable && arguments == entry.arguments;
}

void recordStartAttempt(const EntryRef &entry)
{
	if (registry().outcomes.byEntry.erase(keyOf(entry)))
		stateChanged();
}

void recordStartFailure(const EntryRef &entry, int error)
{
	fail(entry, startFailureReason(error));
}

void recordOpenerFailure(const EntryRef &entry, int status)
{
	fail(entry, openerFailureReason(status));
}

void recordFailure(const EntryRef &entry, const std::string &reason)
{
	fail(entry, reason);
}

void recordOpened(const EntryRef &entry)
{
	registry().outcomes.byEntry[keyOf(entry)] = {RecordedOutcome::Opened, std::string()};
	stateChanged();
}

void trackProcess(platform::ProcessHandle handle, const EntryRef &entry)
{
	Registry &launching = registry();
	// Comes first, since records[handle] alone would give a null pointer for a handle without a
	// record.
	launching.recordFor(handle);
	const std::shared_ptr<LaunchedProcess> process = launching.records[handle];
	process->entry = entry;
	process->startedAt = timers::now();
	// The callback holds the record itself, so an exit can still be handled after forgetProcess
	// has dropped it from the registry. Entry and start time are set before, as onExit reads them.
	platform::watchExit(handle, [process](platform::ExitStatus status) { onExit(process, status); });
	announce(ProgramEvent::Started, entry);
}

void markEnding(platform::ProcessHandle handle)
{
	// With the phase changed, afterExit records no failure and readyWaitEnded drops the entries
	// waiting for this one.
	if (LaunchedProcess *process = registry().find(handle))
		process->phase = Phase::ending;
	stateChanged();
}

void forgetProcess(platform::ProcessHandle handle)
{
	Registry &launching = registry();
	const auto found = launching.records.find(handle);
	if (found == launching.records.end())
		return;
	// Read before the erase, which may destroy the record; a process of no entry has no row to
	// refresh.
	const bool ofEntry = found->second->entry.has_value();
	launching.records.erase(found);
	if (ofEntry)
		stateChanged();
}

const EntryRef *entryOf(platform::ProcessHandle handle)
{
	const LaunchedProcess *process = registry().find(handle);
	// Points into the record, so it must not be kept past forgetProcess.
	return process && process->entry ? &*process->entry : nullptr;
}

std::string loadoutNameOf(const EntryRef &entry)
{
	for (const Loadout &loadout : Config::instance().loadouts) {
		if (entry.loadoutId != 0 && loadout.id == entry.loadoutId)
			return loadout.name;
	}
	return entry.loadout;
}

// Matches by entry alone: processes ended or ending can be among the handles, and the caller has
// to look at exit status and phase.
std::vector<platform::ProcessHandle> processesOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	std::vector<platform::ProcessHandle> handles;
	for (const auto &[handle, process] : registry().records) {
		if (process->entry && process->entry->names(loadoutId, entry))
			handles.push_back(handle);
	}
	return handles;
}

std::vector<platform::ProcessHandle> processesElsewhere(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	std::vector<platform::ProcessHandle> handles;
	for (const auto &[handle, process] : registry().records) {
		if (!process->entry)
			continue;
		const EntryRef &started = *process->entry;
		// Identity 0 is left out: such a program was started for no loadout.
		if (started.loadoutId != 0 && started.loadoutId != loadoutId && started.runs(entry))
			handles.push_back(handle);
	}
	return handles;
}

EntryOutcome outcomeOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	const std::map<EntryKey, EntryOutcome> &outcomes = registry().outcomes.byEntry;
	const auto found = outcomes.find(keyOf(loadoutId, entry.path, entry.executable, entry.arguments));
	return found == outcomes.end() ? EntryOutcome() : found->second;
}

void forgetProgramRecords()
{
	Registry &launching = registry();
	launching.records.clear();
	launching.outcomes.byEntry.clear();
	cancelStateNotice();
}
