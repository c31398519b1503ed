#pragma once

#include <chrono>

// Runs this thread's event loop for that long.
void runEventLoopFor(std::chrono::milliseconds period);

// The CPU time (user and system) this process spends running its event loop for that long, in seconds: with nothing
// else to do, what the loop's watches and timers cost.
double cpuOfIdling(std::chrono::milliseconds period);
