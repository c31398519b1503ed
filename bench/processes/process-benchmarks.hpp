#pragma once

#include "launch/platform/platform.hpp"

#include <sys/types.h>

#include <chrono>
#include <vector>

// Each registers its figures with Google Benchmark, every one next to its baseline.
void registerRunningCheckBenchmarks();
void registerLaunchBenchmarks();
void registerCloseBenchmarks();
void registerStateTrackingBenchmarks();
void registerSupervisionBenchmarks();

// No process on the machine bears this name, so every check reads the whole process list.
extern const char absentName[];

// How long a helper may take to start or to end before the benchmark gives up on it.
constexpr std::chrono::milliseconds helperLimit(10000);

// The ids of the processes in the launcher's registry.
std::vector<pid_t> registeredIds();

// Lets the backend collect its children on the event loop, as the host's loop would between two clicks.
void settleEventLoop();
