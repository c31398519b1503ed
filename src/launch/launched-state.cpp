// The registry across runs. A record is taken back only while the process it names is the one started: same id, same
// start time, same boot, same executable as the system reported it, this user's, and neither process 1 nor OBS nor
// one of OBS's ancestors, whatever the file says. The executable is noted at the start, looked at again while the
// program settles (a script that hands over to its program by exec changes it), and read anew at each save. Each save
// records what every running program has started (the other members of the session it leads where the system keeps
// sessions, else its descendants), and the state look saves again when that changes; a launcher that forked and
// exited is recorded, once its end has been seen, with what it left. A record whose process has ended is taken back
// through those members, and through the rest of its session while a recorded member still holds it. Records made by
// another instance stay as they are while that instance runs, and while their programs run once it has gone, for the
// next run to take back.
#include "launched-state.hpp"
#include "asked-ahead.hpp"
#include "launch.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"
#include "registry.hpp"
#include "state-events.hpp"
#include "platform/file-lock.hpp"
#include "platform/timers.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <unordered_set>
#include <utility>

namespace {

SavedLaunches &state()
{
	return registry().saved;
}

using Write = SavedLaunches::Write;

// Whether the process that has that id now is the one that started then, and still runs.
bool sameProcessRuns(platform::ProcessId id, std::uint64_t started)
{
	if (id == 0 || started == 0)
		return false;
	const platform::ProcessHandle handle = platform::openProcess(id);
	if (!platform::isValidHandle(handle))
		return false;
	const bool same = platform::startTime(handle) == started && !platform::exitStatus(handle);
	platform::closeHandle(handle);
	return same;
}

std::uint64_t ownStartTime()
{
	static const std::uint64_t started = [] {
		const platform::ProcessHandle handle = platform::openProcess(platform::ownProcessId());
		if (!platform::isValidHandle(handle))
			return std::uint64_t(0);
		const std::uint64_t time = platform::startTime(handle);
		platform::closeHandle(handle);
		return time;
	}();
	return started;
}

bool madeHere(const LaunchedRecord &record)
{
	return record.obsProcessId == platform::ownProcessId() && record.obsStarted == ownStartTime();
}

// Made by another OBS, which still runs.
bool othersWhileTheyRun(const LaunchedRecord &record)
{
	return !madeHere(record) && sameProcessRuns(record.obsProcessId, record.obsStarted);
}

bool registered(platform::ProcessId id)
{
	Registry &launching = registry();
	return std::any_of(
		launching.launchedProcesses.begin(), launching.launchedProcesses.end(),
		[&launching, id](platform::ProcessHandle handle) { return launching.find(handle)->id == id; });
}

// Made by another OBS that has gone while this one runs, its program (or what its launcher left) still running: kept
// for the next run to take back.
bool orphanStillRunning(const LaunchedRecord &record)
{
	if (madeHere(record) || record.bootId != platform::bootId() || registered(record.processId))
		return false;
	if (sameProcessRuns(record.processId, record.started))
		return true;
	return std::any_of(record.members.begin(), record.members.end(), [](const LaunchedRecord::Member &member) {
		return !registered(member.processId) && sameProcessRuns(member.processId, member.started);
	});
}

using Members = std::vector<LaunchedRecord::Member>;

Members membersOf(const std::vector<platform::ProcessRecord> &processes)
{
	Members members;
	for (const platform::ProcessRecord &process : processes)
		members.push_back({process.id, process.started, std::string()});
	return members;
}

// What a running leader has started as the listing shows it: the other members of the session it leads where the
// system keeps sessions (a launcher's program stays there when the launcher exits), else its descendants.
Members runningMembers(platform::ProcessHandle handle, const LaunchedRecord &record,
		       const std::vector<platform::ProcessRecord> &listing)
{
	if (record.sessionId == 0 || record.sessionId != record.processId)
		return membersOf(descendantsOf(handle, listing));
	Members members;
	for (const platform::ProcessRecord &process : listing) {
		if (process.sessionId == record.sessionId && process.id != record.processId)
			members.push_back({process.id, process.started, std::string()});
	}
	return members;
}

bool sameMembers(const Members &one, const Members &other)
{
	return std::equal(one.begin(), one.end(), other.begin(), other.end(),
			  [](const LaunchedRecord::Member &a, const LaunchedRecord::Member &b) {
				  return a.processId == b.processId && a.started == b.started;
			  });
}

// A program that hands over to another by exec does so as it starts.
constexpr std::chrono::milliseconds settlingTime{2000};

// The executable the process runs now, or else the last one noted.
const std::string &executableOf(platform::ProcessHandle handle)
{
	LaunchedProcess &process = registry().recordFor(handle);
	std::string now = platform::executablePath(handle);
	if (!now.empty())
		process.executable = std::move(now);
	return process.executable;
}

void refreshMember(LaunchedRecord::Member &member)
{
	const platform::ProcessHandle handle = platform::openProcess(member.processId);
	if (!platform::isValidHandle(handle))
		return;
	if (platform::startTime(handle) == member.started) {
		std::string now = platform::executablePath(handle);
		if (!now.empty())
			member.executablePath = std::move(now);
	}
	platform::closeHandle(handle);
}

// The record of a registered process without its members.
LaunchedRecord recordOf(platform::ProcessHandle handle, const std::string &boot)
{
	LaunchedRecord record;
	if (const EntryRef *entry = entryOf(handle)) {
		record.loadout = loadoutNameOf(*entry);
		record.path = entry->path;
		record.executable = entry->executable;
		record.arguments = entry->arguments;
	}
	record.executablePath = executableOf(handle);
	record.keepRunning = isKeptRunning(handle);
	record.processId = platform::processId(handle);
	record.started = platform::startTime(handle);
	record.bootId = boot;
	record.sessionId = platform::sessionId(handle);
	record.obsProcessId = platform::ownProcessId();
	record.obsStarted = ownStartTime();
	return record;
}

// The registry's records, each with what its process has started or, once it has ended, left.
std::vector<LaunchedRecord> ownRecords()
{
	const std::string boot = platform::bootId();
	// One listing of the system's processes for every leader, taken when one is needed.
	std::optional<std::vector<platform::ProcessRecord>> listing;
	const auto listed = [&listing]() -> const std::vector<platform::ProcessRecord> & {
		if (!listing) {
			listing.emplace();
			platform::listProcesses(*listing);
		}
		return *listing;
	};
	Registry &launching = registry();
	for (auto &[handle, process] : launching.records)
		process->recordedMembers.reset();
	std::vector<LaunchedRecord> records;
	for (platform::ProcessHandle handle : launching.launchedProcesses) {
		LaunchedProcess &process = *launching.records.at(handle);
		LaunchedRecord record = recordOf(handle, boot);
		if (!platform::idStillReserved(handle)) {
			for (const platform::ProcessRecord &member : platform::sessionWhenFreed(handle)) {
				// The session outlives its leader.
				record.sessionId = member.sessionId;
				if (member.id != record.processId)
					record.members.push_back({member.id, member.started, std::string()});
			}
		} else if (platform::exitStatus(handle)) {
			if (!process.leftBehind)
				process.leftBehind = membersOf(descendantsOf(handle, listed()));
			record.members = *process.leftBehind;
		} else {
			record.members = runningMembers(handle, record, listed());
			process.recordedMembers = record.members;
		}
		for (LaunchedRecord::Member &member : record.members)
			refreshMember(member);
		records.push_back(record);
	}
	return records;
}

// The entry the record names, as the configuration now holds it; its place is only for the events.
EntryRef entryFor(const LaunchedRecord &record)
{
	EntryRef ref{record.loadout, 0, record.path, record.executable, record.executable, record.arguments};
	if (const Loadout *loadout = Config::instance().findLoadout(record.loadout)) {
		ref.loadoutId = loadout->id;
		for (std::size_t index = 0; index < loadout->programs.size(); index++) {
			if (ref.runs(loadout->programs[index])) {
				ref.index = index;
				ref.shownName = loadout->programs[index].shownName();
				ref.arguments = loadout->programs[index].arguments;
				break;
			}
		}
	}
	return ref;
}

// OBS's parent, its parent, and so on, as far as the listing reaches (on Linux, this user's processes only: the rest
// belong to others anyway). A parent id that is stale (Windows) only makes the set larger.
std::unordered_set<platform::ProcessId> ancestorsOfObs()
{
	std::unordered_set<platform::ProcessId> ancestors;
	std::vector<platform::ProcessRecord> listing;
	if (!platform::listProcesses(listing))
		return ancestors;
	std::map<platform::ProcessId, platform::ProcessId> parents;
	for (const platform::ProcessRecord &process : listing)
		parents[process.id] = process.parentId;
	for (auto found = parents.find(platform::ownProcessId()); found != parents.end() && found->second != 0;
	     found = parents.find(found->second)) {
		if (!ancestors.insert(found->second).second)
			break;
	}
	return ancestors;
}

// Why the process that runs under the record's id and start time is not the one Quickmuster started; null when it
// is. The file is the user's, but what it says is checked against what the system says.
const char *refusal(platform::ProcessHandle handle, std::uint64_t started, const std::string &executable,
		    bool checkExecutable)
{
	if (platform::startTime(handle) != started)
		return "it started at another time than recorded";
	if (!platform::ownedByThisUser(handle))
		return "it belongs to another user";
	if (!checkExecutable)
		return nullptr;
	if (executable.empty())
		return "the record names no executable";
	if (platform::executablePath(handle) != executable)
		return "it runs another executable than recorded";
	return nullptr;
}

bool refuse(platform::ProcessId id, const char *reason)
{
	blog(LOG_INFO, "Not taking back process %u from launched.json: %s", static_cast<unsigned>(id), reason);
	return false;
}

// Whether the process is registered now, taken back or already there. Without checkExecutable the process is vouched
// for otherwise (a session that a recorded member still holds).
bool takeBack(platform::ProcessId id, std::uint64_t started, const std::string &executable,
	      const LaunchedRecord &record, const std::unordered_set<platform::ProcessId> &ancestors,
	      bool checkExecutable = true)
{
	if (id == 0 || started == 0)
		return false;
	if (registered(id))
		return true;
	// Ending any of these would end OBS, or what it runs on, and whatever descends from them.
	if (id == 1)
		return refuse(id, "it is process 1");
	if (id == platform::ownProcessId())
		return refuse(id, "it is OBS itself");
	if (ancestors.count(id))
		return refuse(id, "it is an ancestor of OBS");
	const platform::ProcessHandle handle = platform::openProcess(id);
	if (!platform::isValidHandle(handle))
		return false;
	// An ended process outlives its end while someone holds a handle on it (Windows) or has not reaped it (Linux).
	if (platform::exitStatus(handle)) {
		platform::closeHandle(handle);
		return false;
	}
	if (const char *reason = refusal(handle, started, executable, checkExecutable)) {
		platform::closeHandle(handle);
		return refuse(id, reason);
	}
	const EntryRef entry = entryFor(record);
	registerLaunchedProcess(handle, record.keepRunning, 0, &entry);
	return true;
}

// Another instance holding the lock is waited for on a timer, never on the UI thread, this long at most before the
// save counts as failed; it is still tried until it succeeds.
constexpr std::chrono::milliseconds lockPatience{2000};
constexpr std::chrono::milliseconds lockRetryStep{20};

// Logged once per reason; the listeners hear when the line comes or goes.
void outcome(bool saved, const std::string &reason)
{
	SavedLaunches &launches = state();
	if (saved) {
		if (launches.failure.empty())
			return;
		launches.failure.clear();
		stateChanged();
		return;
	}
	const std::string why = reason.empty() ? std::string("unknown error") : reason;
	if (why == launches.failure)
		return;
	launches.failure = why;
	blog(LOG_WARNING, "Could not save the launched programs to '%s': %s", logText(launches.store.file).c_str(),
	     logText(why).c_str());
	stateChanged();
}

// The records another instance made are kept while it runs; at load, only those.
bool write(const std::vector<LaunchedRecord> &existing, Write kind, std::string &reason)
{
	std::map<std::pair<platform::ProcessId, std::uint64_t>, bool> instancesRun;
	const auto theirsWhileTheyRun = [&instancesRun](const LaunchedRecord &record) {
		if (madeHere(record))
			return false;
		const auto instance = std::make_pair(record.obsProcessId, record.obsStarted);
		const auto known = instancesRun.find(instance);
		if (known != instancesRun.end())
			return known->second;
		return instancesRun[instance] = sameProcessRuns(record.obsProcessId, record.obsStarted);
	};
	std::vector<LaunchedRecord> records;
	for (const LaunchedRecord &record : existing) {
		if (theirsWhileTheyRun(record) || (kind != Write::atLoad && orphanStillRunning(record)))
			records.push_back(record);
	}
	for (const LaunchedRecord &record : ownRecords())
		records.push_back(record);
	return state().store.write(records, reason);
}

std::vector<LaunchedRecord> stored()
{
	return state().store.read().value_or(std::vector<LaunchedRecord>());
}

void flush();

void retryFlush()
{
	state().lockRetry = 0;
	flush();
}

// Does what is owed once the lock is had; a launch's whole write waits for its end, its appends do not.
void flush()
{
	SavedLaunches &launches = state();
	const bool writeNow = launches.writeOwed != Write::none && launches.batches == 0;
	if (!launches.store.write || (!writeNow && launches.appendsOwed.empty()))
		return;
	fileLock::Attempt lock;
	if (!launches.store.file.empty()) {
		lock = fileLock::tryLock(launches.store.file + ".lock");
		// A lock file that cannot be had at all (a read-only folder) guards nothing: the write says what is
		// wrong.
		if (lock.busy) {
			const timers::Clock::time_point now = timers::now();
			if (!launches.lockWanted)
				launches.lockWanted = now;
			if (now - *launches.lockWanted >= lockPatience)
				outcome(false, "launched.json is in use by another OBS");
			if (launches.lockRetry == 0)
				launches.lockRetry = timers::schedule(lockRetryStep, retryFlush);
			return;
		}
	}
	launches.lockWanted.reset();
	bool saved = true;
	std::string reason;
	if (writeNow) {
		const Write kind = launches.writeOwed;
		launches.writeOwed = Write::none;
		launches.appendsOwed.clear();
		// A file found unreadable at load is said once, and replaced.
		saved = write(kind == Write::atLoad && launches.unreadableAtLoad ? std::vector<LaunchedRecord>()
										 : stored(),
			      kind, reason);
		launches.unreadableAtLoad = false;
	} else {
		const std::string boot = platform::bootId();
		for (platform::ProcessHandle handle : launches.appendsOwed) {
			const LaunchedProcess *process = registry().find(handle);
			if (process && process->phase == Phase::running)
				saved = launches.store.append(recordOf(handle, boot), reason) && saved;
		}
		launches.appendsOwed.clear();
	}
	if (lock.handle != -1)
		fileLock::unlock(lock.handle);
	outcome(saved, reason);
}

void owe(Write kind)
{
	// A write for the next run covers a merged one, and either one at load.
	state().writeOwed = std::max(state().writeOwed, kind);
	flush();
}

void scheduleSettleLook();

// Notes what changed among the executables of the processes still settling; within a launch each change is owed to
// the journal, since no look runs while the launch does.
bool noteSettled()
{
	SavedLaunches &launches = state();
	const timers::Clock::time_point now = timers::now();
	bool changed = false;
	for (auto &[handle, process] : registry().records) {
		if (process->phase != Phase::running || !process->settles || now >= *process->settles)
			continue;
		std::string current = platform::executablePath(handle);
		if (!current.empty() && current != process->executable) {
			process->executable = std::move(current);
			changed = true;
			if (launches.batches > 0 && launches.store.append)
				launches.appendsOwed.push_back(handle);
		}
	}
	return changed;
}

// Writes what changed among the executables of the processes still settling.
void lookAtSettling()
{
	SavedLaunches &launches = state();
	launches.settleLook = 0;
	if (noteSettled())
		launches.batches > 0 && launches.store.append ? flush() : saveLaunchedStateSoon();
	scheduleSettleLook();
}

// Looks come often at first and then ever less often, up to the end of the settling time.
void scheduleSettleLook()
{
	SavedLaunches &launches = state();
	const timers::Clock::time_point now = timers::now();
	const auto &records = registry().records;
	const bool settling = std::any_of(records.begin(), records.end(), [now](const auto &noted) {
		const LaunchedProcess &process = *noted.second;
		return process.phase == Phase::running && process.settles && now < *process.settles;
	});
	if (launches.settleLook != 0 || !settling)
		return;
	launches.settleStep = std::min(std::max(launches.settleStep * 2, watchInterval), settlingTime);
	launches.settleLook = timers::schedule(launches.settleStep, lookAtSettling);
}

// A dead leader's session: while one of its members lives, Linux gives its id to no new process, so its other live
// members are the programs its launcher started, the ones started after the last save too. An id that a live process
// has as its own pid was freed and reused: that one leads a new session of the same id.
void takeBackSession(const LaunchedRecord &record, const std::unordered_set<platform::ProcessId> &ancestors,
		     std::optional<std::vector<platform::ProcessRecord>> &listing)
{
	if (record.sessionId == 0 || record.members.empty())
		return;
	if (!listing) {
		listing.emplace();
		platform::listProcesses(*listing);
	}
	std::vector<platform::ProcessRecord> session;
	bool reused = false;
	bool vouched = false;
	for (const platform::ProcessRecord &process : *listing) {
		// The dead leader itself, not yet reaped, holds its id as it was.
		reused = reused || (process.id == record.sessionId &&
				    (process.id != record.processId || process.started != record.started));
		if (process.sessionId != record.sessionId)
			continue;
		session.push_back(process);
		vouched = vouched || std::any_of(record.members.begin(), record.members.end(),
						 [&process](const LaunchedRecord::Member &member) {
							 return member.processId == process.id &&
								member.started == process.started;
						 });
	}
	if (session.empty())
		return;
	if (reused || !vouched) {
		refuse(record.sessionId,
		       reused ? "its session id now names another process" : "no recorded member of its session runs");
		return;
	}
	for (const platform::ProcessRecord &process : session)
		takeBack(process.id, process.started, std::string(), record, ancestors, false);
}

} // namespace

void keepLaunchedProgramsIn(LaunchedStore newStore)
{
	SavedLaunches &launches = state();
	const std::optional<std::vector<LaunchedRecord>> read = newStore.read();
	const std::vector<LaunchedRecord> records = read.value_or(std::vector<LaunchedRecord>());
	const std::string boot = platform::bootId();
	const std::unordered_set<platform::ProcessId> ancestors =
		records.empty() ? std::unordered_set<platform::ProcessId>() : ancestorsOfObs();
	std::optional<std::vector<platform::ProcessRecord>> listing;
	// The records of other instances that still run stay theirs; of the rest, what is not taken back is dropped.
	std::vector<LaunchedRecord> theirs;
	for (const LaunchedRecord &record : records) {
		if (othersWhileTheyRun(record)) {
			theirs.push_back(record);
			continue;
		}
		if (record.bootId != boot)
			continue;
		// A leader that still runs reaches what it started when it is ended.
		if (takeBack(record.processId, record.started, record.executablePath, record, ancestors))
			continue;
		for (const LaunchedRecord::Member &member : record.members)
			takeBack(member.processId, member.started, member.executablePath, record, ancestors);
		takeBackSession(record, ancestors, listing);
	}
	launches.store = std::move(newStore);
	launches.unreadableAtLoad = !read;
	if (launches.configListener == 0)
		launches.configListener = Config::addChangeListener([] {
			if (!registry().launchedProcesses.empty())
				saveLaunchedStateSoon();
		});
	// At once, so that records no longer true are gone and an unreadable file is said once; a run that finds none
	// and launches nothing writes nothing.
	if (!read || !records.empty())
		owe(Write::atLoad);
}

const KeyedText &recordingProblemText()
{
	static constexpr KeyedText text =
		localeKey("Recording.Problem",
			  "Could not record the started programs: %1. They will not be closed after a crash.");
	return text;
}

std::string recordingProblem()
{
	return state().failure.empty() ? std::string() : filled(recordingProblemText().english, {state().failure});
}

// Only what is kept in a store needs its executable. Within a launch, the process is added to the store now; the
// launch's end writes the whole registry.
void noteRegistered(platform::ProcessHandle handle)
{
	SavedLaunches &launches = state();
	if (!launches.store.write)
		return;
	LaunchedProcess &process = registry().recordFor(handle);
	process.executable = platform::executablePath(handle);
	process.settles = timers::now() + settlingTime;
	timers::cancel(launches.settleLook);
	launches.settleLook = 0;
	launches.settleStep = std::chrono::milliseconds(0);
	scheduleSettleLook();
	if (launches.batches > 0 && launches.store.append) {
		launches.writeOwed = std::max(launches.writeOwed, Write::merged);
		noteSettled();
		launches.appendsOwed.push_back(handle);
		flush();
		return;
	}
	saveLaunchedState();
}

void saveLaunchedState()
{
	owe(Write::merged);
}

void saveLaunchedStateSoon()
{
	SavedLaunches &launches = state();
	if (launches.askingAhead)
		return;
	launches.askingAhead = true;
	whenAskedAhead({}, [] {
		// A write made meanwhile (the unload's) has covered it.
		if (!state().askingAhead)
			return;
		state().askingAhead = false;
		saveLaunchedState();
	});
}

void lookAtLaunchersMembers()
{
	Registry &launching = registry();
	const auto &records = launching.records;
	if (!state().store.write || std::none_of(records.begin(), records.end(), [](const auto &record) {
		    return record.second->recordedMembers.has_value();
	    }))
		return;
	std::vector<platform::ProcessRecord> listing;
	if (!platform::listProcesses(listing))
		return;
	for (const auto &[handle, process] : records) {
		// One told to end since the last save is not looked at.
		if (!process->recordedMembers || process->phase != Phase::running ||
		    !platform::idStillReserved(handle) || platform::exitStatus(handle))
			continue;
		const std::vector<LaunchedRecord::Member> &members = *process->recordedMembers;
		LaunchedRecord leader;
		leader.processId = platform::processId(handle);
		leader.sessionId = platform::sessionId(handle);
		if (!sameMembers(runningMembers(handle, leader, listing), members)) {
			saveLaunchedState();
			return;
		}
	}
}

LaunchedStateBatch::LaunchedStateBatch()
{
	state().batches++;
}

LaunchedStateBatch::~LaunchedStateBatch()
{
	if (--state().batches == 0)
		flush();
}

// No event loop runs any more: the lock is waited for here, as long as a save would wait on the timer.
void saveLaunchedStateForNextRun()
{
	SavedLaunches &launches = state();
	if (!launches.store.write || registry().launchedProcesses.empty())
		return;
	owe(Write::forNextRun);
	const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
	while (launches.writeOwed != Write::none && std::chrono::steady_clock::now() < giveUp) {
		std::this_thread::sleep_for(lockRetryStep);
		flush();
	}
	if (launches.writeOwed != Write::none)
		outcome(false, "launched.json is in use by another OBS");
}

void stopKeepingLaunchedState()
{
	SavedLaunches &launches = state();
	Config::removeChangeListener(launches.configListener);
	launches.configListener = 0;
	launches.store = LaunchedStore();
	launches.writeOwed = Write::none;
	launches.unreadableAtLoad = false;
	launches.appendsOwed.clear();
	launches.failure.clear();
	launches.lockWanted.reset();
	timers::cancel(launches.lockRetry);
	launches.lockRetry = 0;
	for (auto &[handle, process] : registry().records) {
		process->leftBehind.reset();
		process->recordedMembers.reset();
		process->executable.clear();
		process->settles.reset();
	}
	timers::cancel(launches.settleLook);
	launches.settleLook = 0;
	launches.askingAhead = false;
}
