#include "program-state.hpp"
#include "launch.hpp"
#include "platform.hpp"
#include "process-closer.hpp"
#include "program-records.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"

#include <algorithm>

const char *wireName(ProgramState state)
{
	switch (state) {
	case ProgramState::Waiting:
		return "waiting";
	case ProgramState::Disabled:
		return "disabled";
	case ProgramState::Running:
		return "running";
	case ProgramState::RunningNotOurs:
		return "runningNotOurs";
	case ProgramState::Stopping:
		return "stopping";
	case ProgramState::Opened:
		return "opened";
	case ProgramState::Failed:
		return "failed";
	case ProgramState::FileMissing:
		return "fileMissing";
	case ProgramState::NotRunning:
		break;
	}
	return "notRunning";
}

// Rows in the order of the table of states: the first that holds wins. A process still registered is running; one
// taken out of the registry to be ended is stopping until it has gone.
EntryStatus entryStatus(const Loadout &loadout, std::size_t index)
{
	EntryStatus status;
	if (index >= loadout.programs.size())
		return status;
	const ProgramEntry &entry = loadout.programs[index];

	if (const std::optional<double> seconds = secondsToStart(loadout.name, entry)) {
		status.state = ProgramState::Waiting;
		status.secondsToStart = *seconds;
		return status;
	}
	if (!entry.enabled) {
		status.state = ProgramState::Disabled;
		return status;
	}
	bool stopping = false;
	for (platform::ProcessHandle handle : processesOf(loadout.name, entry)) {
		if (platform::exitStatus(handle))
			continue;
		if (std::find(launchedProcesses.begin(), launchedProcesses.end(), handle) == launchedProcesses.end()) {
			stopping = true;
			continue;
		}
		status.state = ProgramState::Running;
		status.processId = platform::processId(handle);
		return status;
	}
	if (isProcessRunning(entry.executable)) {
		status.state = ProgramState::RunningNotOurs;
		return status;
	}
	if (stopping) {
		status.state = ProgramState::Stopping;
		return status;
	}
	const EntryOutcome outcome = outcomeOf(loadout.name, entry);
	if (outcome.kind == RecordedOutcome::Opened) {
		status.state = ProgramState::Opened;
		return status;
	}
	if (outcome.kind == RecordedOutcome::Failed) {
		status.state = ProgramState::Failed;
		status.reason = outcome.reason;
		return status;
	}
	if (!platform::fileExists(entry.path + "/" + entry.executable))
		status.state = ProgramState::FileMissing;
	return status;
}
