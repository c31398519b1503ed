/*
 * Maps an entry's state to one line of text, adding the translated reason or the seconds left
 * where the state has them.
 */
#include "program-state-text.hpp"
#include "locale-texts.hpp"

#include "launch/launch.hpp"

#include <QtMath>

QString programStateText(const EntryStatus &status)
{
	switch (status.state) {
	case ProgramState::Waiting:
		// A reason takes precedence over the countdown, which is shown only when there is none.
		if (!status.reason.empty())
			return localeText("State.WaitingFor", "Waiting (%1)").arg(shownReason(status.reason));
		// Rounded up, so 0.2 s left reads as 1 and 0 appears only once no time is left.
		return localeText("State.Waiting", "Waiting (starts in %1 s)").arg(qCeil(status.secondsToStart));
	case ProgramState::Disabled:
		return localeText("State.Disabled", "Disabled");
	case ProgramState::Restarting:
		// Each arg() fills the lowest placeholder left, so the order of the calls matters: 1.4 s
		// before the second restart gives %1 = 2 and %2 = 2.
		return localeText("State.Restarting", "Restarting in %1 s (%2 of %3)")
			.arg(qCeil(status.secondsToStart))
			.arg(status.restart)
			.arg(restartsPerSeries);
	case ProgramState::Starting:
		return localeText("State.Starting", "Starting (%1)").arg(shownReason(status.reason));
	case ProgramState::Running:
		return status.reason.empty()
			       ? localeText("State.Running", "Running")
			       : localeText("State.RunningWith", "Running (%1)").arg(shownReason(status.reason));
	case ProgramState::RunningNotOurs:
		return localeText("State.RunningNotOurs", "Running, not started by Quickmuster");
	case ProgramState::Stopping:
		return localeText("State.Stopping", "Stopping");
	case ProgramState::Opened:
		return localeText("State.Opened", "Opened");
	case ProgramState::Failed:
		return localeText("State.Failed", "Failed: %1").arg(shownReason(status.reason));
	case ProgramState::FileMissing:
		return localeText("State.FileMissing", "File missing");
	// Leaves the switch for the shared return below, which also catches a value that no case
	// names.
	case ProgramState::NotRunning:
		break;
	}
	return localeText("State.NotRunning", "Not running");
}
