#pragma once

#include "config/launched-record.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct Loadout;
struct ProgramEntry;

// Everything the rest of the plug-in uses of launching and closing; the registry and the platform layer stay inside.

// Starts every program of the named loadout (the current loadout when name is empty) that is not running yet.
bool launchLoadout(const std::string &name);
// The same for the loadout at that place in the list, which two loadouts of one name tell apart.
bool launchLoadoutAt(std::size_t index);
bool launchProgram(const ProgramEntry &entry);

// What one launch of a loadout did, counted when it returned: delayed entries are still waiting then.
struct LaunchSummary {
	bool found = false;
	int started = 0; // programs started and documents opened
	int alreadyRunning = 0;
	int failed = 0;
	int waiting = 0;
	int disabled = 0;
	struct Failure {
		std::string name;   // as the window shows it
		int error;          // the system's number
		std::string reason; // in words
	};
	std::vector<Failure> failures;
	// What each entry launched was counted as, in the loadout's order, by its place in the loadout.
	enum class Count { Started, AlreadyRunning, Failed, Waiting, Disabled };
	std::vector<std::pair<std::size_t, Count>> counted;
	// Tells this launch from every other of the run; 0 when nothing was launched.
	std::uint64_t launchId = 0;
};
// Told of every launch of a loadout or of one of its entries as it returns, with the loadout as it was launched;
// one observer at a time, none with an empty function.
void observeLaunches(std::function<void(const Loadout &loadout, const LaunchSummary &summary)> observer);
// Launches as launchLoadout does (the current loadout when name is empty) and says what came of it. A launch tag other
// than 0 marks what it starts, so that closeProgramsLaunchedBy can end just that.
LaunchSummary launchLoadoutSummarized(const std::string &name, std::uint64_t launchTag = 0);
LaunchSummary launchLoadoutAtSummarized(std::size_t index, std::uint64_t launchTag = 0);
// One entry of the loadout at that place, by the rules of a loadout's launch (switched off, delayed, running).
LaunchSummary launchEntryAtSummarized(std::size_t loadoutIndex, std::size_t entryIndex);
// The same for a loadout as the caller holds it, saved or not (the settings window's draft).
LaunchSummary launchGivenLoadoutSummarized(const Loadout &loadout);
LaunchSummary launchGivenEntrySummarized(const Loadout &loadout, std::size_t entryIndex);
// Whether a process of that image name runs, by whole names and ASCII-only case folding; a process being ended does
// not count.
bool isProcessRunning(const std::string &executable);

// Tells every launched process and its descendants to end and empties the registry; true when every one was told or
// had already ended. It returns at once: those that take their time are waited for on the event loop.
bool closeLaunchedPrograms();
// How many programs closeLaunchedPrograms would tell to end now.
std::size_t programsToClose();
// Whether programs told to end have not all ended yet.
bool programsBeingEnded();
// Ends, as closeLaunchedPrograms does, only what launches of that tag started; returns how many were told to end.
std::size_t closeProgramsLaunchedBy(std::uint64_t launchTag);
// Ends, as closeLaunchedPrograms does, only the programs started for that entry; returns how many were told to end.
std::size_t closeEntryAt(std::size_t loadoutIndex, std::size_t entryIndex);
std::size_t closeGivenEntry(const Loadout &loadout, std::size_t entryIndex);

// The file dialog's filter for picking a program: one that shows every file a loadout can hold.
const char *programFileFilter();
// Whether an entry's "minimised" flag means anything here.
bool canStartMinimized();
// Whether the file at that path starts as a program, which takes arguments; any other file is opened as a document.
bool startsAsProgram(const std::string &fullPath);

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

// Called when the module unloads, when OBS is exiting: waits for the processes still being ended (at most the grace
// period and a second more, without an event loop), then releases what launching keeps on the host's event loop.
void shutdownLaunching();
