#pragma once

#include <cstddef>
#include <string>

struct ProgramEntry;

// Everything the rest of the plug-in uses of launching and closing; the registry and the platform layer stay inside.

// Starts every program of the named loadout (the current loadout when name is empty) that is not running yet.
bool launchLoadout(const std::string &name);
// The same for the loadout at that place in the list, which two loadouts of one name tell apart.
bool launchLoadoutAt(std::size_t index);
bool launchProgram(const ProgramEntry &entry);
// Whether a process of that image name runs, by whole names and ASCII-only case folding.
bool isProcessRunning(const std::string &executable);

// Ends every launched process with its descendants and empties the registry.
bool closeLaunchedPrograms();

// The file dialog's filter for picking a program: one that shows every file a loadout can hold.
const char *programFileFilter();
// Whether an entry's "minimised" flag means anything here.
bool canStartMinimized();

// Releases what launching keeps on the host's event loop; called when the module unloads.
void shutdownLaunching();
