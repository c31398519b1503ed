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
#include "launch.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"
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

LaunchedStore store;
int batches = 0;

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
	return std::any_of(launchedProcesses.begin(), launchedProcesses.end(),
			   [id](platform::ProcessHandle handle) { return platform::processId(handle) == id; });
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

// What each ended leader left, by id and start time: listed once, when its end is first seen.
std::map<std::pair<platform::ProcessId, std::uint64_t>, Members> leftBehind;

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

// The members each running leader had at the last save, for the state look to tell when they change.
std::map<platform::ProcessHandle, Members> recordedMembers;

// The executable of each registered process as last reported, which outlives the process's end, and until when it
// may still change as the process settles.
struct Noted {
	std::string executable;
	timers::Clock::time_point settles;
};
std::map<platform::ProcessHandle, Noted> executables;
// A program that hands over to another by exec does so as it starts.
constexpr std::chrono::milliseconds settlingTime{2000};
timers::Id settleLook = 0;
std::chrono::milliseconds settleStep{0};

// Drops what was noted of processes no longer registered, whose handles may be closed.
void forgetUnregistered()
{
	const std::unordered_set<platform::ProcessHandle> current(launchedProcesses.begin(), launchedProcesses.end());
	for (auto noted = executables.begin(); noted != executables.end();)
		noted = current.count(noted->first) ? std::next(noted) : executables.erase(noted);
}

// The executable the process runs now, or else the last one noted.
const std::string &executableOf(platform::ProcessHandle handle)
{
	Noted &noted = executables[handle];
	std::string now = platform::executablePath(handle);
	if (!now.empty())
		noted.executable = std::move(now);
	return noted.executable;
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
	recordedMembers.clear();
	std::vector<LaunchedRecord> records;
	for (platform::ProcessHandle handle : launchedProcesses) {
		LaunchedRecord record = recordOf(handle, boot);
		if (!platform::idStillReserved(handle)) {
			for (const platform::ProcessRecord &member : platform::sessionWhenFreed(handle)) {
				// The session outlives its leader.
				record.sessionId = member.sessionId;
				if (member.id != record.processId)
					record.members.push_back({member.id, member.started, std::string()});
			}
		} else if (platform::exitStatus(handle)) {
			const auto key = std::make_pair(record.processId, record.started);
			auto found = leftBehind.find(key);
			if (found == leftBehind.end())
				found = leftBehind.emplace(key, membersOf(descendantsOf(handle, listed()))).first;
			record.members = found->second;
		} else {
			record.members = runningMembers(handle, record, listed());
			recordedMembers[handle] = record.members;
		}
		for (LaunchedRecord::Member &member : record.members)
			refreshMember(member);
		records.push_back(record);
	}
	forgetUnregistered();
	// What leaders no longer registered left is forgotten.
	for (auto entry = leftBehind.begin(); entry != leftBehind.end();) {
		const bool kept = std::any_of(records.begin(), records.end(), [&entry](const LaunchedRecord &record) {
			return record.processId == entry->first.first && record.started == entry->first.second;
		});
		entry = kept ? std::next(entry) : leftBehind.erase(entry);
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

// What is owed to the store: a whole write, of which kind, and the processes to add to it one by one meanwhile.
enum class Write { none, merged, atLoad, forNextRun };
Write writeOwed = Write::none;
bool unreadableAtLoad = false;
std::vector<platform::ProcessHandle> appendsOwed;
// The reason the last save failed; empty once one succeeds.
std::string failure;
// Another instance holding the lock is waited for on a timer, never on the UI thread, this long at most before the
// save counts as failed; it is still tried until it succeeds.
constexpr std::chrono::milliseconds lockPatience{2000};
constexpr std::chrono::milliseconds lockRetryStep{20};
timers::Id lockRetry = 0;
std::optional<timers::Clock::time_point> lockWanted;
// Heard when the configuration is loaded or saved: a loadout renamed then is recorded by its new name, the one
// take-back looks for after a crash.
int configListener = 0;

// Logged once per reason; the listeners hear when the line comes or goes.
void outcome(bool saved, const std::string &reason)
{
	if (saved) {
		if (failure.empty())
			return;
		failure.clear();
		stateChanged();
		return;
	}
	const std::string why = reason.empty() ? std::string("unknown error") : reason;
	if (why == failure)
		return;
	failure = why;
	blog(LOG_WARNING, "Could not save the launched programs to '%s': %s", logText(store.file).c_str(),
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
	return store.write(records, reason);
}

std::vector<LaunchedRecord> stored()
{
	return store.read().value_or(std::vector<LaunchedRecord>());
}

void flush();

void retryFlush()
{
	lockRetry = 0;
	flush();
}

// Does what is owed once the lock is had; a launch's whole write waits for its end, its appends do not.
void flush()
{
	const bool writeNow = writeOwed != Write::none && batches == 0;
	if (!store.write || (!writeNow && appendsOwed.empty()))
		return;
	fileLock::Attempt lock;
	if (!store.file.empty()) {
		lock = fileLock::tryLock(store.file + ".lock");
		// A lock file that cannot be had at all (a read-only folder) guards nothing: the write says what is
		// wrong.
		if (lock.busy) {
			const timers::Clock::time_point now = timers::now();
			if (!lockWanted)
				lockWanted = now;
			if (now - *lockWanted >= lockPatience)
				outcome(false, "launched.json is in use by another OBS");
			if (lockRetry == 0)
				lockRetry = timers::schedule(lockRetryStep, retryFlush);
			return;
		}
	}
	lockWanted.reset();
	bool saved = true;
	std::string reason;
	if (writeNow) {
		const Write kind = writeOwed;
		writeOwed = Write::none;
		appendsOwed.clear();
		// A file found unreadable at load is said once, and replaced.
		saved = write(kind == Write::atLoad && unreadableAtLoad ? std::vector<LaunchedRecord>() : stored(),
			      kind, reason);
		unreadableAtLoad = false;
	} else {
		const std::string boot = platform::bootId();
		for (platform::ProcessHandle handle : appendsOwed) {
			if (std::find(launchedProcesses.begin(), launchedProcesses.end(), handle) !=
			    launchedProcesses.end())
				saved = store.append(recordOf(handle, boot), reason) && saved;
		}
		appendsOwed.clear();
	}
	if (lock.handle != -1)
		fileLock::unlock(lock.handle);
	outcome(saved, reason);
}

void owe(Write kind)
{
	// A write for the next run covers a merged one, and either one at load.
	writeOwed = std::max(writeOwed, kind);
	flush();
}

void scheduleSettleLook();

// Notes what changed among the executables of the processes still settling; within a launch each change is owed to
// the journal, since no look runs while the launch does.
bool noteSettled()
{
	forgetUnregistered();
	const timers::Clock::time_point now = timers::now();
	bool changed = false;
	for (auto &[handle, noted] : executables) {
		if (now >= noted.settles)
			continue;
		std::string current = platform::executablePath(handle);
		if (!current.empty() && current != noted.executable) {
			noted.executable = std::move(current);
			changed = true;
			if (batches > 0 && store.append)
				appendsOwed.push_back(handle);
		}
	}
	return changed;
}

// Writes what changed among the executables of the processes still settling.
void lookAtSettling()
{
	settleLook = 0;
	if (noteSettled())
		batches > 0 && store.append ? flush() : saveLaunchedState();
	scheduleSettleLook();
}

// Looks come often at first and then ever less often, up to the end of the settling time.
void scheduleSettleLook()
{
	const timers::Clock::time_point now = timers::now();
	const bool settling = std::any_of(executables.begin(), executables.end(),
					  [now](const auto &noted) { return now < noted.second.settles; });
	if (settleLook != 0 || !settling)
		return;
	settleStep = std::min(std::max(settleStep * 2, watchInterval), settlingTime);
	settleLook = timers::schedule(settleStep, lookAtSettling);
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
	store = std::move(newStore);
	unreadableAtLoad = !read;
	if (configListener == 0)
		configListener = Config::addChangeListener([] {
			if (!launchedProcesses.empty())
				saveLaunchedState();
		});
	// At once, so that records no longer true are gone and an unreadable file is said once; a run that finds none
	// and launches nothing writes nothing.
	if (!read || !records.empty())
		owe(Write::atLoad);
}

std::string recordingProblem()
{
	return failure.empty() ? std::string()
			       : "Could not record the started programs: " + failure +
					 ". They will not be closed after a crash.";
}

// Only what is kept in a store needs its executable. Within a launch, the process is added to the store now; the
// launch's end writes the whole registry.
void noteRegistered(platform::ProcessHandle handle)
{
	if (!store.write)
		return;
	executables[handle] = {platform::executablePath(handle), timers::now() + settlingTime};
	timers::cancel(settleLook);
	settleLook = 0;
	settleStep = std::chrono::milliseconds(0);
	scheduleSettleLook();
	if (batches > 0 && store.append) {
		writeOwed = std::max(writeOwed, Write::merged);
		noteSettled();
		appendsOwed.push_back(handle);
		flush();
		return;
	}
	saveLaunchedState();
}

void saveLaunchedState()
{
	owe(Write::merged);
}

void lookAtLaunchersMembers()
{
	if (!store.write || recordedMembers.empty())
		return;
	std::vector<platform::ProcessRecord> listing;
	if (!platform::listProcesses(listing))
		return;
	for (const auto &[handle, members] : recordedMembers) {
		// A handle closed since the last save (one that could not be written yet) is not looked at.
		if (std::find(launchedProcesses.begin(), launchedProcesses.end(), handle) == launchedProcesses.end() ||
		    !platform::idStillReserved(handle) || platform::exitStatus(handle))
			continue;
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
	batches++;
}

LaunchedStateBatch::~LaunchedStateBatch()
{
	if (--batches == 0)
		flush();
}

// No event loop runs any more: the lock is waited for here, as long as a save would wait on the timer.
void saveLaunchedStateForNextRun()
{
	if (!store.write || launchedProcesses.empty())
		return;
	owe(Write::forNextRun);
	const auto giveUp = std::chrono::steady_clock::now() + lockPatience;
	while (writeOwed != Write::none && std::chrono::steady_clock::now() < giveUp) {
		std::this_thread::sleep_for(lockRetryStep);
		flush();
	}
	if (writeOwed != Write::none)
		outcome(false, "launched.json is in use by another OBS");
}

void stopKeepingLaunchedState()
{
	Config::removeChangeListener(configListener);
	configListener = 0;
	store = LaunchedStore();
	writeOwed = Write::none;
	unreadableAtLoad = false;
	appendsOwed.clear();
	failure.clear();
	lockWanted.reset();
	timers::cancel(lockRetry);
	lockRetry = 0;
	leftBehind.clear();
	recordedMembers.clear();
	executables.clear();
	timers::cancel(settleLook);
	settleLook = 0;
}
