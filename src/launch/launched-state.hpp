#pragma once

// The registry kept across runs: written through the store whenever it changes.
#include "config/launched-record.hpp"
#include "locale/keyed-text.hpp"
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the registry is kept across runs (launched.json): read at load and before each write, written whenever the
// registry changes, under the lock of a file beside it that other instances take too.
struct LaunchedStore {
	// Nothing when the stored records could not be read.
	std::function<std::optional<std::vector<LaunchedRecord>>()> read;
	// False, with the reason in words, when the records could not be written.
	std::function<bool(const std::vector<LaunchedRecord> &records, std::string &reason)> write;
	// Adds one record to what read returns, in a time that does not grow with the records kept: what a launch
	// starts is recorded as it starts. Without it a launch writes once, at its end.
	std::function<bool(const LaunchedRecord &record, std::string &reason)> append;
	// The file the log names; its lock is taken on the file of that name with ".lock" added. None: no lock.
	std::string file;
};
// Takes back into the registry what an earlier run started and still runs (the records of another instance that
// still runs excepted), then keeps the registry in the store.
void keepLaunchedProgramsIn(LaunchedStore store);
// Empty while the started programs are recorded; after a save failed, until one succeeds, the line the settings
// window and the dock show. The state-change listeners hear when it comes and goes.
std::string recordingProblem();
// Its pattern, for the windows to show it in the locale's words.
const KeyedText &recordingProblemText();

// A process joins the registry and is recorded at once: the executable the system reports for it is noted now, and
// looked at again while the process settles (a script that hands over to its program by exec changes it then), each
// change written at once.
void noteRegistered(platform::ProcessHandle handle);

// Writes the registry through the store, with the records of other instances that still run, once the store's lock
// is had; nothing without a store.
void saveLaunchedState();
// The same for a change that does not start a program (an end, a rename, a settled executable): where the system is
// asked ahead (the Flatpak host), the write waits for no listing of the host but asks for it on the event loop and
// is made from it once it has come; elsewhere at once. A program started is recorded at once, always.
void saveLaunchedStateSoon();
// The state look: writes the registry when what a running program has started (the members of its session, or its
// descendants) is no longer what was last recorded, so that a launcher that exits while OBS is down leaves them
// recorded.
void lookAtLaunchersMembers();
// While one lives, the registry's changes are written once, when the last one ends: a loadout's launch rewrites the
// file once, not once per program, and adds each program it starts to the store's journal as it starts.
class LaunchedStateBatch {
public:
	LaunchedStateBatch();
	~LaunchedStateBatch();
	LaunchedStateBatch(const LaunchedStateBatch &) = delete;
	LaunchedStateBatch &operator=(const LaunchedStateBatch &) = delete;
};

// The unload's last write, before the programs left running are let go: with what each of them has started, for one
// that ends before the next run. No event loop runs then: a lock another instance holds is waited for here.
void saveLaunchedStateForNextRun();
// Drops the store: the unload releases what is still registered without its records going.
void stopKeepingLaunchedState();

// The store and what is owed to it, as the registry keeps them; what is noted of each process is in its record.
struct SavedLaunches {
	LaunchedStore store;
	// The batches alive now.
	int batches = 0;
	// What is owed to the store: a whole write, of which kind, and the processes to add to it one by one meanwhile.
	enum class Write { none, merged, atLoad, forNextRun };
	Write writeOwed = Write::none;
	bool unreadableAtLoad = false;
	std::vector<platform::ProcessHandle> appendsOwed;
	// The reason the last save failed; empty once one succeeds.
	std::string failure;
	timers::Id lockRetry = 0;
	std::optional<timers::Clock::time_point> lockWanted;
	// Heard when the configuration is loaded or saved: a loadout renamed then is recorded by its new name, the one
	// take-back looks for after a crash.
	int configListener = 0;
	// The look at the executables of the processes still settling, and its step, which grows.
	timers::Id settleLook = 0;
	std::chrono::milliseconds settleStep{0};
	// A write owed that waits for what was asked ahead of the system (saveLaunchedStateSoon).
	bool askingAhead = false;
};
