#pragma once

// The closer: its registry, the ends the plug-in asks for and the walk of a process's tree.
#include "platform/platform.hpp"
#include "program-records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Loadout;
struct ProgramEntry;

// A program kept running stays registered through "Quit Apps" and autoclose; the tag names the launch that started it.
// A process started for an entry is tracked for its state; one without (the tests' own) is not.
void registerLaunchedProcess(platform::ProcessHandle handle, bool keepRunning = false, std::uint64_t launchTag = 0,
			     const EntryRef *entry = nullptr);
// Whether "Quit Apps" and autoclose leave it running.
bool isKeptRunning(platform::ProcessHandle handle);
// Whether a process registered for the entry of that loadout runs: its name may differ from its file.
bool registeredProcessRuns(std::uint64_t loadoutId, const ProgramEntry &entry);
// A registered process that runs the same command for another loadout; null when none does.
platform::ProcessHandle registeredElsewhere(std::uint64_t loadoutId, const ProgramEntry &entry);
// Closes every handle still registered without ending its process, and empties the registry: the module's unload,
// after autoclose, lets the programs kept running go.
void releaseLaunchedProcesses();
// Tells the process and its descendants to end, deepest first; true when that was done or it had already ended. The
// handle is closed, or kept until the process has ended (end-watch.hpp).
bool terminateProcessTree(platform::ProcessHandle handle);
std::vector<platform::ProcessId> childProcessIds(platform::ProcessId id);
// Where the system keeps sessions, a process Quickmuster started leads its own: whether another process still runs in
// it, as what a launcher that has exited started does.
bool sessionOutlives(platform::ProcessId leader);
// The descendants of a process whose id is still reserved, as the listing shows them and terminateProcessTree would
// find them, with their start times.
std::vector<platform::ProcessRecord> descendantsOf(platform::ProcessHandle handle,
						   const std::vector<platform::ProcessRecord> &listing);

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
