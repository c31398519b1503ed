#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Loadout;
struct ProgramEntry;

// What each entry of a loadout is doing now: one model for the settings window, the dock and remote control.

// Where several hold, the first wins.
enum class ProgramState {
	Waiting,
	Disabled,
	Restarting,
	Starting,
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
	// In words: for Failed; for Waiting held for an entry before it ("until 'overlay' is ready"); for Starting what
	// its ready check waits for ("waiting for port 8080"); for Running a program started for another loadout
	// ("started for 'Stream'") or one whose check did not pass in time ("not ready after 60 s").
	std::string reason;
	std::uint32_t processId = 0; // for Running and Starting; 0 otherwise
	double secondsToStart = 0;   // for Waiting on its delay and Restarting
	int restart = 0;             // for Restarting: the restart pending, 1 to 5
};

// The name remote control sends: "waiting", "disabled", "restarting", "starting", "running", "runningNotOurs",
// "stopping", "opened", "failed", "fileMissing", "notRunning".
const char *wireName(ProgramState state);

// The state of each entry of the loadout, in order, the files' existence checked now and the process list looked at
// once for all of them.
std::vector<EntryStatus> entryStatuses(const Loadout &loadout);
// Whether a document of that entry is with the desktop's opener, which has not decided yet: its row shows no outcome
// until it has.
bool documentOpening(const Loadout &loadout, const ProgramEntry &entry);
