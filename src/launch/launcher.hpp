#pragma once

#include <string>

struct ProgramEntry;

// Starts every program of the named loadout (the current loadout when name is empty) that is not running yet.
bool launchLoadout(const std::string &name);
bool launchProgram(const ProgramEntry &entry);
// Whether a process of that image name runs, by whole names and ASCII-only case folding.
bool isProcessRunning(const std::string &executable);
