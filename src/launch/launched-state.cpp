// The registry across runs. A record is taken back only while the process it names is the one started: same id, same
// start time, same boot. A launcher that forked and exited is recorded, once its end has been seen, with the members
// of its session that had started by then, which are taken back the same way. Records made by another instance that
// still runs stay as they are, theirs to take back.
#include "launched-state.hpp"
#include "launch.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"

#include "config/config.hpp"

#include <algorithm>

namespace {

LaunchedStore store;

// Whether the process that has that id now is the one that started then.
bool sameProcessRuns(platform::ProcessId id, std::uint64_t started)
{
	if (id == 0 || started == 0)
		return false;
	const platform::ProcessHandle handle = platform::openProcess(id);
	if (!platform::isValidHandle(handle))
		return false;
	const bool same = platform::startTime(handle) == started;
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

// Made by another OBS, which still runs.
bool othersWhileTheyRun(const LaunchedRecord &record)
{
	const bool ours = record.obsProcessId == platform::ownProcessId() && record.obsStarted == ownStartTime();
	return !ours && sameProcessRuns(record.obsProcessId, record.obsStarted);
}

std::vector<LaunchedRecord> ownRecords()
{
	const std::string boot = platform::bootId();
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
		}
		records.push_back(record);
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

bool registered(platform::ProcessId id)
{
	return std::any_of(launchedProcesses.begin(), launchedProcesses.end(),
			   [id](platform::ProcessHandle handle) { return platform::processId(handle) == id; });
}

void takeBack(platform::ProcessId id, std::uint64_t started, const LaunchedRecord &record)
{
	if (id == 0 || started == 0 || registered(id))
		return;
	const platform::ProcessHandle handle = platform::openProcess(id);
	if (!platform::isValidHandle(handle))
		return;
	if (platform::startTime(handle) != started) {
		platform::closeHandle(handle);
		return;
	}
	const EntryRef entry = entryFor(record);
	registerLaunchedProcess(handle, record.keepRunning, 0, &entry);
}

void save(const std::vector<LaunchedRecord> &existing)
{
	std::vector<LaunchedRecord> records;
	for (const LaunchedRecord &record : existing) {
		if (othersWhileTheyRun(record))
			records.push_back(record);
	}
	for (const LaunchedRecord &record : ownRecords())
		records.push_back(record);
	store.write(records);
}

} // namespace

void keepLaunchedProgramsIn(LaunchedStore newStore)
{
	const std::vector<LaunchedRecord> records = newStore.read();
	const std::string boot = platform::bootId();
	for (const LaunchedRecord &record : records) {
		if (othersWhileTheyRun(record) || record.bootId != boot)
			continue;
		takeBack(record.processId, record.started, record);
		for (const LaunchedRecord::Member &member : record.members)
			takeBack(member.processId, member.started, record);
	}
	store = std::move(newStore);
	// At once, so that records no longer true are gone; a run that finds none and launches nothing writes nothing.
	if (!records.empty())
		save(records);
}

void saveLaunchedState()
{
	if (store.write)
		save(store.read());
}

void stopKeepingLaunchedState()
{
	store = LaunchedStore();
}
