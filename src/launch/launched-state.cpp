// The registry across runs. A record is taken back only while the process it names is the one started: same id, same
// start time, same boot. A launcher that forked and exited is recorded, once its end has been seen, with what it left:
// the members of its session that had started by then where the system keeps sessions, else its descendants. The
// unload records the descendants of the programs still running too, for one that ends while OBS is down. A record whose
// process has ended is taken back through those members, the same way. Records made by another instance stay as they
// are while that instance runs, and while their programs run once it has gone, for the next run to take back.
#include "launched-state.hpp"
#include "launch.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"

#include "config/config.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace {

LaunchedStore store;
int batches = 0;
bool savePending = false;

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
		members.push_back({process.id, process.started});
	return members;
}

// The registry's records; with everyLeader, the descendants of those still running as well.
std::vector<LaunchedRecord> ownRecords(bool everyLeader)
{
	const std::string boot = platform::bootId();
	// One listing of the system's processes for every leader, taken when one is needed.
	std::optional<std::vector<platform::ProcessRecord>> listing;
	const auto descendants = [&listing](platform::ProcessHandle handle) {
		if (!listing) {
			listing.emplace();
			platform::listProcesses(*listing);
		}
		return membersOf(descendantsOf(handle, *listing));
	};
	std::vector<LaunchedRecord> records;
	for (platform::ProcessHandle handle : launchedProcesses) {
		LaunchedRecord record;
		if (const EntryRef *entry = entryOf(handle)) {
			record.loadout = entry->loadout;
			record.path = entry->path;
			record.executable = entry->executable;
		}
		record.keepRunning = isKeptRunning(handle);
		record.processId = platform::processId(handle);
		record.started = platform::startTime(handle);
		record.bootId = boot;
		record.sessionId = platform::sessionId(handle);
		record.obsProcessId = platform::ownProcessId();
		record.obsStarted = ownStartTime();
		if (!platform::idStillReserved(handle)) {
			for (const platform::ProcessRecord &member : platform::sessionWhenFreed(handle)) {
				// The session outlives its leader.
				record.sessionId = member.sessionId;
				if (member.id != record.processId)
					record.members.push_back({member.id, member.started});
			}
		} else if (platform::exitStatus(handle)) {
			const auto key = std::make_pair(record.processId, record.started);
			auto found = leftBehind.find(key);
			if (found == leftBehind.end())
				found = leftBehind.emplace(key, descendants(handle)).first;
			record.members = found->second;
		} else if (everyLeader) {
			record.members = descendants(handle);
		}
		records.push_back(record);
	}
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
	EntryRef ref{record.loadout, 0, record.path, record.executable, record.executable};
	if (const Loadout *loadout = Config::instance().findLoadout(record.loadout)) {
		for (std::size_t index = 0; index < loadout->programs.size(); index++) {
			if (ref.names(record.loadout, loadout->programs[index])) {
				ref.index = index;
				ref.shownName = loadout->programs[index].shownName();
				break;
			}
		}
	}
	return ref;
}

// Whether the process is registered now, taken back or already there.
bool takeBack(platform::ProcessId id, std::uint64_t started, const LaunchedRecord &record)
{
	if (id == 0 || started == 0)
		return false;
	if (registered(id))
		return true;
	const platform::ProcessHandle handle = platform::openProcess(id);
	if (!platform::isValidHandle(handle))
		return false;
	// An ended process outlives its end while someone holds a handle on it (Windows) or has not reaped it (Linux).
	if (platform::startTime(handle) != started || platform::exitStatus(handle)) {
		platform::closeHandle(handle);
		return false;
	}
	const EntryRef entry = entryFor(record);
	registerLaunchedProcess(handle, record.keepRunning, 0, &entry);
	return true;
}

void save(const std::vector<LaunchedRecord> &existing, bool everyLeader)
{
	std::vector<LaunchedRecord> records;
	for (const LaunchedRecord &record : existing) {
		if (othersWhileTheyRun(record) || orphanStillRunning(record))
			records.push_back(record);
	}
	for (const LaunchedRecord &record : ownRecords(everyLeader))
		records.push_back(record);
	store.write(records);
}

std::vector<LaunchedRecord> stored()
{
	return store.read().value_or(std::vector<LaunchedRecord>());
}

} // namespace

void keepLaunchedProgramsIn(LaunchedStore newStore)
{
	const std::optional<std::vector<LaunchedRecord>> read = newStore.read();
	const std::vector<LaunchedRecord> records = read.value_or(std::vector<LaunchedRecord>());
	const std::string boot = platform::bootId();
	for (const LaunchedRecord &record : records) {
		if (othersWhileTheyRun(record) || record.bootId != boot)
			continue;
		// A leader that still runs reaches what it started when it is ended.
		if (takeBack(record.processId, record.started, record))
			continue;
		for (const LaunchedRecord::Member &member : record.members)
			takeBack(member.processId, member.started, record);
	}
	store = std::move(newStore);
	// At once, so that records no longer true are gone and an unreadable file is said once; a run that finds none
	// and launches nothing writes nothing.
	if (!read || !records.empty())
		save(records, false);
}

void saveLaunchedState()
{
	if (!store.write)
		return;
	if (batches > 0) {
		savePending = true;
		return;
	}
	save(stored(), false);
}

LaunchedStateBatch::LaunchedStateBatch()
{
	batches++;
}

LaunchedStateBatch::~LaunchedStateBatch()
{
	if (--batches == 0 && savePending) {
		savePending = false;
		saveLaunchedState();
	}
}

void saveLaunchedStateForNextRun()
{
	if (store.write && !launchedProcesses.empty())
		save(stored(), true);
}

void stopKeepingLaunchedState()
{
	store = LaunchedStore();
	savePending = false;
	leftBehind.clear();
}
