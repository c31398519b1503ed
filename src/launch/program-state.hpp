#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Loadout;

// What each entry of a loadout is doing now: one model for the settings window, the dock and remote control.

// Where several hold, the first wins.
enum class ProgramState {
	Waiting,
	Disabled,
	Restarting,
	Running,
	RunningNotOurs,
	Stopping,
	Opened,
	Failed,
	FileMissing,
	NotRunning
};

struct EntryStatus {
	ProgramState state = ProgramState::NotRunning;
	// In words, for Failed, and for Running a program started for another loadout ("started for 'Stream'").
	std::string reason;
	std::uint32_t processId = 0; // for Running; 0 otherwise
	double secondsToStart = 0;   // for Waiting and Restarting
	int restart = 0;             // for Restarting: the restart pending, 1 to 5
};

// The name remote control sends: "waiting", "disabled", "restarting", "running", "runningNotOurs", "stopping",
// "opened", "failed", "fileMissing", "notRunning".
const char *wireName(ProgramState state);

// The state of each entry of the loadout, in order, the files' existence checked now and the process list looked at
// once for all of them.
std::vector<EntryStatus> entryStatuses(const Loadout &loadout);
