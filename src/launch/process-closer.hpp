#pragma once

// The closer's registry and tree walk, private to launch/ and its tests; launch.hpp holds what the plug-in uses.
#include "platform.hpp"

#include <vector>

// Handles of the processes the launcher started, in launch order; owned here until closeLaunchedPrograms.
extern std::vector<platform::ProcessHandle> launchedProcesses;

void registerLaunchedProcess(platform::ProcessHandle handle);
// Terminates the process and its descendants, deepest first; always closes the handle it is given.
bool terminateProcessTree(platform::ProcessHandle handle);
std::vector<platform::ProcessId> childProcessIds(platform::ProcessId id);
