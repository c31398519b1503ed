#include "registry.hpp"
#include "process-closer.hpp"

// The parts are let go in this order: a waiting start must not start during the rest, what is still registered keeps
// its records for the next run before its handles go, and the watches of ends and openers need the handles until
// they are done.
Registry::~Registry()
{
	cancelWaitingStarts();
	stopWatchingSessions();
	saveLaunchedStateForNextRun();
	stopKeepingLaunchedState();
	releaseLaunchedProcesses();
	awaitEndings();
	stopWatchingOpeners();
	forgetProgramRecords();
	platform::shutdown();
}

LaunchedProcess *Registry::find(platform::ProcessHandle handle)
{
	const auto found = records.find(handle);
	return found == records.end() ? nullptr : found->second.get();
}

LaunchedProcess &Registry::recordFor(platform::ProcessHandle handle)
{
	std::shared_ptr<LaunchedProcess> &record = records[handle];
	if (!record) {
		record = std::make_shared<LaunchedProcess>();
		record->handle = handle;
	}
	return *record;
}
