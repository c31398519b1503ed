#include "process-closer.hpp"
#include "end-watch.hpp"
#include "program-records.hpp"
#include "launch.hpp"
#include "launched-state.hpp"
#include "registry.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"

#include <util/base.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

void registerLaunchedProcess(platform::ProcessHandle handle, bool keepRunning, std::uint64_t launchTag,
			     const EntryRef *entry)
{
	Registry &launching = registry();
	launching.launchedProcesses.push_back(handle);
	LaunchedProcess &process = launching.recordFor(handle);
	process.id = platform::processId(handle);
	process.started = platform::startTime(handle);
	process.keepRunning = keepRunning;
	process.launchTag = launchTag;
	if (entry)
		trackProcess(handle, *entry);
	noteRegistered(handle);
}

bool isKeptRunning(platform::ProcessHandle handle)
{
	const LaunchedProcess *process = registry().find(handle);
	return process && process->keepRunning;
}

static platform::ProcessHandle firstRegisteredRunning(const std::vector<platform::ProcessHandle> &handles)
{
	Registry &launching = registry();
	for (platform::ProcessHandle handle : handles) {
		const LaunchedProcess *process = launching.find(handle);
		if (process && process->phase == Phase::running && !platform::exitStatus(handle))
			return handle;
	}
	return nullptr;
}

bool registeredProcessRuns(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	return firstRegisteredRunning(processesOf(loadoutId, entry)) != nullptr;
}

platform::ProcessHandle registeredElsewhere(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	return firstRegisteredRunning(processesElsewhere(loadoutId, entry));
}

static void closeProcessHandle(platform::ProcessHandle handle)
{
	forgetProcess(handle);
	platform::closeHandle(handle);
}

// Whether the record names one of the processes as they were listed.
static bool listedIn(const std::vector<platform::ProcessRecord> &listed, const platform::ProcessRecord &record)
{
	return std::any_of(listed.begin(), listed.end(), [&record](const platform::ProcessRecord &entry) {
		return entry.id == record.id && entry.started == record.started;
	});
}

// Children by recorded parent id, plus, where the system keeps sessions, the members of the session that the process
// leads whose parent lies outside it: descendants left behind when a launcher script exited. A member whose parent is a
// member of another user's (ownedMember false) counts as left behind too, since the walk never takes that parent. Once
// the process has ended and its id is free, that id may already be a stranger's, as parent or as a daemon's new
// session: then no parent id vouches for anyone, and of the session's members only those listed before the id was
// freed count (whenFreed). Whatever started later is reached through the parent ids of members already taken.
static std::vector<platform::ProcessRecord>
childrenAmong(const std::vector<platform::ProcessRecord> &records, platform::ProcessId id, bool idReserved,
	      const std::vector<platform::ProcessRecord> &whenFreed,
	      const std::function<bool(const platform::ProcessRecord &member)> &ownedMember)
{
	std::unordered_map<platform::ProcessId, const platform::ProcessRecord *> session;
	for (const platform::ProcessRecord &record : records) {
		if (record.sessionId == id)
			session.emplace(record.id, &record);
	}
	const auto parentInSession = [&](const platform::ProcessRecord &record) {
		const auto parent = session.find(record.parentId);
		return parent != session.end() && (parent->first == id || ownedMember(*parent->second));
	};
	std::vector<platform::ProcessRecord> children;
	for (const platform::ProcessRecord &record : records) {
		if (record.id == id)
			continue;
		const bool child = idReserved && record.parentId == id;
		const bool orphan = record.sessionId == id && record.parentId != id && !parentInSession(record) &&
				    (idReserved || listedIn(whenFreed, record));
		if (child || orphan)
			children.push_back(record);
	}
	return children;
}

static bool anyOwner(const platform::ProcessRecord &)
{
	return true;
}

// Whether the process listed belongs to this user: the one opened by its id must have the start time listed.
static bool ownedProcess(const platform::ProcessRecord &record)
{
	const platform::ProcessHandle handle = platform::openProcess(record.id);
	if (!platform::isValidHandle(handle))
		return false;
	const bool owned = platform::startTime(handle) == record.started && platform::ownedByThisUser(handle);
	platform::closeHandle(handle);
	return owned;
}

// One listing of the system's processes serves a whole close, taken when first needed: a walk that listed them anew
// for every process would read every process's files once per process it ends. Whatever starts after it is reached
// through what it shows, as before through a listing taken a moment earlier. It lists every user's processes, which
// costs one file per process; whose a process is, a second, is asked only of the few the walk takes.
namespace {
struct Listing {
	std::optional<std::vector<platform::ProcessRecord>> records;
	bool failed = false;
	std::unordered_map<platform::ProcessId, bool> owned;
};
} // namespace

// The listing comes first: taking it may reap the process, which frees its id.
static std::vector<platform::ProcessRecord> childrenOf(platform::ProcessHandle handle, platform::ProcessId id,
						       Listing &listing)
{
	if (!listing.records && !listing.failed) {
		listing.records.emplace();
		listing.failed = !platform::listEveryUsersProcesses(*listing.records);
	}
	if (listing.failed)
		return {};
	const auto ownedMember = [&listing](const platform::ProcessRecord &member) {
		const auto known = listing.owned.find(member.id);
		return known != listing.owned.end()
			       ? known->second
			       : listing.owned.emplace(member.id, ownedProcess(member)).first->second;
	};
	if (platform::idStillReserved(handle))
		return childrenAmong(*listing.records, id, true, {}, ownedMember);
	return childrenAmong(*listing.records, id, false, platform::sessionWhenFreed(handle), ownedMember);
}

static void logAlreadyEnded(platform::ProcessHandle handle)
{
	blog(LOG_INFO, "Process already ended (handle: %p)", handle);
	closeProcessHandle(handle);
}

std::vector<platform::ProcessId> childProcessIds(platform::ProcessId id)
{
	std::vector<platform::ProcessId> ids;
	std::vector<platform::ProcessRecord> records;
	if (!platform::listProcesses(records))
		return ids;
	for (const platform::ProcessRecord &record : childrenAmong(records, id, true, {}, anyOwner))
		ids.push_back(record.id);
	return ids;
}

bool sessionOutlives(platform::ProcessId leader)
{
	std::vector<platform::ProcessRecord> listing;
	if (leader == 0 || !platform::listProcesses(listing))
		return false;
	return std::any_of(listing.begin(), listing.end(), [leader](const platform::ProcessRecord &member) {
		return member.sessionId == leader && member.id != leader;
	});
}

// Stale parent ids can name a stranger or form a cycle: a process that started before the one whose children are
// listed is not its child, and no id is visited twice in one walk; another user's process is never taken. visit owns
// each child's handle.
static void forEachChild(platform::ProcessHandle handle, const std::vector<platform::ProcessRecord> &children,
			 std::unordered_set<platform::ProcessId> &visited,
			 const std::function<void(platform::ProcessHandle child)> &visit)
{
	const std::uint64_t started = platform::startTime(handle);
	for (const platform::ProcessRecord &record : children) {
		if (visited.count(record.id))
			continue;
		platform::ProcessHandle child = platform::openProcess(record.id);
		if (!platform::isValidHandle(child))
			continue;
		// Where the listing tells start times, the process opened must be the one listed, not one given its id
		// since.
		const std::uint64_t childStarted = platform::startTime(child);
		if (started == 0 || childStarted == 0 || childStarted < started ||
		    (record.started != 0 && childStarted != record.started) || !platform::ownedByThisUser(child)) {
			platform::closeHandle(child);
			continue;
		}
		visit(child);
	}
}

static void collectDescendants(platform::ProcessHandle handle, const std::vector<platform::ProcessRecord> &listing,
			       std::unordered_set<platform::ProcessId> &visited,
			       std::vector<platform::ProcessRecord> &descendants)
{
	const platform::ProcessId id = platform::processId(handle);
	visited.insert(id);
	forEachChild(handle, childrenAmong(listing, id, true, {}, anyOwner), visited,
		     [&](platform::ProcessHandle child) {
			     descendants.push_back({platform::processId(child), id, 0, platform::startTime(child)});
			     collectDescendants(child, listing, visited, descendants);
			     platform::closeHandle(child);
		     });
}

std::vector<platform::ProcessRecord> descendantsOf(platform::ProcessHandle handle,
						   const std::vector<platform::ProcessRecord> &listing)
{
	std::vector<platform::ProcessRecord> descendants;
	if (platform::processId(handle) == 0)
		return descendants;
	std::unordered_set<platform::ProcessId> visited;
	collectDescendants(handle, listing, visited, descendants);
	return descendants;
}

// told is set once the process or one of its descendants has been told to end.
static bool terminateTree(platform::ProcessHandle handle, std::unordered_set<platform::ProcessId> &visited, bool &told,
			  Listing &listing)
{
	if (!platform::isValidHandle(handle))
		return false;

	const platform::ProcessId id = platform::processId(handle);
	if (id == 0) {
		const int error = platform::lastError();
		blog(LOG_WARNING, "Failed to get process ID (handle: %p), error code: %d", handle, error);
		closeProcessHandle(handle);
		return false;
	}
	visited.insert(id);
	forEachChild(handle, childrenOf(handle, id, listing), visited,
		     [&](platform::ProcessHandle child) { terminateTree(child, visited, told, listing); });

	// A program the user closed, or a wrapper that exited as soon as its child was ended, has simply ended.
	if (platform::exitStatus(handle)) {
		logAlreadyEnded(handle);
		return true;
	}
	switch (platform::terminate(handle, platform::Request::ask)) {
	case platform::Termination::ended:
		told = true;
		closeProcessHandle(handle);
		blog(LOG_INFO, "Successfully terminated process (handle: %p)", handle);
		return true;
	case platform::Termination::underway:
		told = true;
		watchEnding(handle);
		return true;
	case platform::Termination::failed:
		break;
	}
	const int error = platform::lastError();
	// It may have ended between the look and the request.
	if (platform::exitStatus(handle)) {
		logAlreadyEnded(handle);
		return true;
	}
	blog(LOG_WARNING, "Failed to terminate process (handle: %p), error code: %d", handle, error);
	closeProcessHandle(handle);
	return false;
}

bool terminateProcessTree(platform::ProcessHandle handle)
{
	std::unordered_set<platform::ProcessId> visited;
	bool told = false;
	Listing listing;
	return terminateTree(handle, visited, told, listing);
}

// Whether terminateProcessTree would tell anything to end: the process itself, or else (a launcher that has exited)
// one of the children it left.
static bool treeRuns(platform::ProcessHandle handle)
{
	if (!platform::exitStatus(handle))
		return true;
	const platform::ProcessId id = platform::processId(handle);
	if (id == 0)
		return false;
	bool found = false;
	std::unordered_set<platform::ProcessId> visited{id};
	Listing listing;
	forEachChild(handle, childrenOf(handle, id, listing), visited, [&found](platform::ProcessHandle child) {
		found = found || !platform::exitStatus(child);
		platform::closeHandle(child);
	});
	return found;
}

void releaseLaunchedProcesses()
{
	std::vector<platform::ProcessHandle> &launchedProcesses = registry().launchedProcesses;
	for (platform::ProcessHandle handle : launchedProcesses)
		closeProcessHandle(handle);
	launchedProcesses.clear();
}

// Ends the registered programs for which chosen holds and that are not kept running; they leave the registry first,
// so that it holds only the others afterwards whatever happens on the way. True when every one was told to end.
static bool closeWhere(const std::function<bool(platform::ProcessHandle)> &chosen, std::size_t &told)
{
	Registry &launching = registry();
	bool result = true;
	std::vector<platform::ProcessHandle> handles;
	handles.swap(launching.launchedProcesses);
	Listing listing;
	for (platform::ProcessHandle handle : handles) {
		if (isKeptRunning(handle) || !chosen(handle)) {
			launching.launchedProcesses.push_back(handle);
			continue;
		}
		launching.recordFor(handle).launchTag = 0;
		markEnding(handle);
		std::unordered_set<platform::ProcessId> visited;
		bool toldThis = false;
		if (!terminateTree(handle, visited, toldThis, listing))
			result = false;
		if (toldThis)
			told++;
	}
	// Those that ended at once are logged now; the rest as they end, on the event loop.
	settleEndings();
	saveLaunchedState();
	return result;
}

bool closeLaunchedPrograms()
{
	cancelWaitingStarts();
	std::size_t told = 0;
	return closeWhere([](platform::ProcessHandle) { return true; }, told);
}

bool programsBeingEnded()
{
	return !processesBeingEnded().empty();
}

std::size_t programsToClose()
{
	const std::vector<platform::ProcessHandle> &launchedProcesses = registry().launchedProcesses;
	return static_cast<std::size_t>(
		std::count_if(launchedProcesses.begin(), launchedProcesses.end(), [](platform::ProcessHandle handle) {
			return !isKeptRunning(handle) && treeRuns(handle);
		}));
}

std::size_t closeEntryAt(std::size_t loadoutIndex, std::size_t entryIndex)
{
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	return loadoutIndex < loadouts.size() ? closeGivenEntry(loadouts[loadoutIndex], entryIndex) : 0;
}

std::size_t closeGivenEntry(const Loadout &loadout, std::size_t entryIndex)
{
	if (entryIndex >= loadout.programs.size())
		return 0;
	cancelWaitingStart(loadout, loadout.programs[entryIndex]);
	const std::vector<platform::ProcessHandle> ofEntry = processesOf(loadout.id, loadout.programs[entryIndex]);
	std::size_t told = 0;
	closeWhere(
		[&ofEntry](platform::ProcessHandle handle) {
			return std::find(ofEntry.begin(), ofEntry.end(), handle) != ofEntry.end();
		},
		told);
	return told;
}

std::size_t closeProgramsLaunchedBy(std::uint64_t launchTag)
{
	cancelWaitingStartsOf(launchTag);
	std::size_t told = 0;
	closeWhere(
		[launchTag](platform::ProcessHandle handle) {
			const LaunchedProcess *process = registry().find(handle);
			return process && process->launchTag != 0 && process->launchTag == launchTag;
		},
		told);
	return told;
}
