#include "process-closer.hpp"
#include "launch.hpp"

#include <util/base.h>

#include <unordered_set>

std::vector<platform::ProcessHandle> launchedProcesses;

void registerLaunchedProcess(platform::ProcessHandle handle)
{
	launchedProcesses.push_back(handle);
}

// Children by recorded parent id, plus, where the system keeps sessions, the members of the session that the process
// leads whose parent lies outside it: descendants left behind when a launcher script exited. Once the process has
// ended, its id may already lead a stranger's session: the members count only while no other process holds the id.
static std::vector<platform::ProcessRecord> childrenOf(platform::ProcessId id, std::uint64_t started, bool byParentId)
{
	std::vector<platform::ProcessRecord> children;
	std::vector<platform::ProcessRecord> records;
	if (!platform::listProcesses(records))
		return children;

	std::unordered_set<platform::ProcessId> session;
	for (const platform::ProcessRecord &record : records) {
		if (!byParentId && record.id == id && record.started != started)
			return children;
		if (record.sessionId == id)
			session.insert(record.id);
	}
	for (const platform::ProcessRecord &record : records) {
		if (record.id == id)
			continue;
		const bool child = byParentId && record.parentId == id;
		const bool orphan = record.sessionId == id && record.parentId != id && !session.count(record.parentId);
		if (child || orphan)
			children.push_back(record);
	}
	return children;
}

std::vector<platform::ProcessId> childProcessIds(platform::ProcessId id)
{
	std::vector<platform::ProcessId> ids;
	for (const platform::ProcessRecord &record : childrenOf(id, 0, true))
		ids.push_back(record.id);
	return ids;
}

// Stale parent ids can name a stranger or form a cycle: a process that started before the one whose children are
// listed is not its child, and no id is visited twice in one walk.
static bool terminateTree(platform::ProcessHandle handle, std::unordered_set<platform::ProcessId> &visited)
{
	if (!platform::isValidHandle(handle))
		return false;

	const platform::ProcessId id = platform::processId(handle);
	if (id == 0) {
		const int error = platform::lastError();
		blog(LOG_WARNING, "Failed to get process ID (handle: %p), error code: %d", handle, error);
		platform::closeHandle(handle);
		return false;
	}
	visited.insert(id);

	const std::uint64_t started = platform::startTime(handle);
	for (const platform::ProcessRecord &record : childrenOf(id, started, platform::idStillReserved(handle))) {
		if (visited.count(record.id))
			continue;
		platform::ProcessHandle child = platform::openProcess(record.id);
		if (!platform::isValidHandle(child))
			continue;
		// Where the listing tells start times, the process opened must be the one listed, not one given its id
		// since.
		const std::uint64_t childStarted = platform::startTime(child);
		if (started == 0 || childStarted == 0 || childStarted < started ||
		    (record.started != 0 && childStarted != record.started)) {
			platform::closeHandle(child);
			continue;
		}
		terminateTree(child, visited);
	}

	if (platform::terminate(handle)) {
		platform::closeHandle(handle);
		blog(LOG_INFO, "Successfully terminated process (handle: %p)", handle);
		return true;
	}
	const int error = platform::lastError();
	blog(LOG_WARNING, "Failed to terminate process (handle: %p), error code: %d", handle, error);
	platform::closeHandle(handle);
	return false;
}

bool terminateProcessTree(platform::ProcessHandle handle)
{
	std::unordered_set<platform::ProcessId> visited;
	return terminateTree(handle, visited);
}

bool closeLaunchedPrograms()
{
	bool result = true;
	// Taken out first, so that the registry is empty afterwards whatever happens on the way.
	std::vector<platform::ProcessHandle> handles;
	handles.swap(launchedProcesses);
	for (platform::ProcessHandle handle : handles) {
		if (!terminateProcessTree(handle))
			result = false;
	}
	return result;
}
