#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Loadout;

// What each entry of a loadout is doing now: one model for the settings window, the dock and remote control.

// Where several hold, the first wins.
enum class ProgramState {
	Waiting,
	Disabled,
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
	double secondsToStart = 0;   // for Waiting
};

// The name remote control sends: "waiting", "disabled", "running", "runningNotOurs", "stopping", "opened",
// "failed", "fileMissing", "notRunning".
const char *wireName(ProgramState state);

// The state of each entry of the loadout, in order, the files' existence checked now and the process list looked at
// once for all of them.
std::vector<EntryStatus> entryStatuses(const Loadout &loadout);

struct ProgramEvent {
	enum Kind { Started, Exited } kind;
	std::string loadout;
	std::size_t index;
	std::string name; // as the window shows it
};

// Called on the UI thread as programs Quickmuster started start and exit; states change only then, or as starts wait,
// ends proceed and files come and go. Returns an id for removeProgramEventListener.
int addProgramEventListener(std::function<void(const ProgramEvent &event)> listener);
void removeProgramEventListener(int id);

// Called on the UI thread, once the event loop runs, after anything an entry's state depends on has changed (a start
// waiting, started, failed or opened, a program exiting, ends asked for); many changes at once are heard once. The
// file check is the exception: a file that comes or goes is seen when entryStatus is next asked.
int addStateChangeListener(std::function<void()> listener);
void removeStateChangeListener(int id);
