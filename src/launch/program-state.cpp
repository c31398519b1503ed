#include "program-state.hpp"
#include "launch.hpp"
#include "failure-reasons.hpp"
#include "launched-state.hpp"
#include "platform/platform.hpp"
#include "process-closer.hpp"
#include "process-names.hpp"
#include "ready-waits.hpp"
#include "program-records.hpp"
#include "registry.hpp"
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
	case ProgramState::Restarting:
		return "restarting";
	case ProgramState::Starting:
		return "starting";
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
// taken out of the registry to be ended is stopping until it has gone. The rows above the name check are decided
// first for every entry, so that the process list is looked at once for the names of all the others.
namespace {

struct Look {
	EntryStatus status;
	bool decided = false;
	bool stopping = false;
};

Look beforeTheNameCheck(const Loadout &loadout, const ProgramEntry &entry)
{
	Look look;
	look.decided = true;
	if (const std::optional<double> seconds = secondsToStart(loadout, entry)) {
		look.status.state = ProgramState::Waiting;
		look.status.secondsToStart = *seconds;
		return look;
	}
	if (const std::optional<std::string> reason = heldReason(loadout, entry)) {
		look.status.state = ProgramState::Waiting;
		look.status.reason = *reason;
		return look;
	}
	if (!entry.enabled) {
		look.status.state = ProgramState::Disabled;
		return look;
	}
	if (const std::optional<PendingRestart> pending = pendingRestart(loadout, entry)) {
		look.status.state = ProgramState::Restarting;
		look.status.secondsToStart = pending->seconds;
		look.status.restart = pending->restart;
		return look;
	}
	if (const std::optional<StartingStatus> starting = startingOf(loadout, entry)) {
		look.status.state = ProgramState::Starting;
		look.status.reason = starting->reason;
		look.status.processId = starting->processId;
		return look;
	}
	for (platform::ProcessHandle handle : processesOf(loadout.id, entry)) {
		if (platform::exitStatus(handle))
			continue;
		if (registry().find(handle)->phase != Phase::running) {
			look.stopping = true;
			continue;
		}
		look.status.state = ProgramState::Running;
		look.status.processId = platform::processId(handle);
		look.status.reason = notReadyReasonOf(handle);
		return look;
	}
	// The same command started for another loadout is that program: it runs, as that loadout's.
	if (const platform::ProcessHandle handle = registeredElsewhere(loadout.id, entry)) {
		look.status.state = ProgramState::Running;
		look.status.processId = platform::processId(handle);
		look.status.reason = startedForReason(loadoutNameOf(*entryOf(handle)));
		return look;
	}
	look.decided = false;
	return look;
}

EntryStatus fromTheNameCheckOn(const Loadout &loadout, const ProgramEntry &entry, bool runsByName, bool stopping)
{
	EntryStatus status;
	if (runsByName) {
		status.state = ProgramState::RunningNotOurs;
		return status;
	}
	if (stopping) {
		status.state = ProgramState::Stopping;
		return status;
	}
	const EntryOutcome outcome = outcomeOf(loadout.id, entry);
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

std::vector<EntryStatus> statusesNow(const Loadout &loadout)
{
	// An entry removed or switched off while it waited starts no more.
	dropStartsNoLongerWanted();
	lookAtLaunchersMembers();
	std::vector<Look> looks;
	std::vector<Command> commands;
	for (const ProgramEntry &entry : loadout.programs) {
		looks.push_back(beforeTheNameCheck(loadout, entry));
		if (!looks.back().decided)
			commands.push_back({entry.executable, entry.arguments});
	}
	const std::vector<bool> running = commands.empty() ? std::vector<bool>() : runningAmong(commands);
	std::vector<EntryStatus> statuses;
	std::size_t asked = 0;
	for (std::size_t index = 0; index < looks.size(); index++) {
		const ProgramEntry &entry = loadout.programs[index];
		statuses.push_back(looks[index].decided ? looks[index].status
							: fromTheNameCheckOn(loadout, entry, running[asked++],
									     looks[index].stopping));
	}
	return statuses;
}

} // namespace

std::vector<EntryStatus> entryStatuses(const Loadout &loadout)
{
	std::vector<EntryStatus> statuses;
	platform::lookAtStates([&] { statuses = statusesNow(loadout); });
	return statuses;
}
