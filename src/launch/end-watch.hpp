#pragma once

// Processes that were asked to end and have not yet, private to launch/ and its tests. Each is watched on the event
// loop until it ends, forced once its grace period is over, and given up if it is still there a while after that; its
// line is written then, so the lines come in the order the processes really ended.
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <chrono>
#include <vector>

// From the request to end until a process that is still running is forced to.
constexpr std::chrono::milliseconds gracePeriod{2000};
// From forcing it until the closer gives up on a process that is still there.
constexpr std::chrono::milliseconds forcedEndWait{1000};

// Takes over the handle of a process that was asked to end; it is closed once the process has ended or been given up.
// Its grace period starts at the next settleEndings, shared with every other told to end since the last one.
void watchEnding(platform::ProcessHandle handle);

// Logs every watched process that has ended, forces those whose grace period is over and gives up on those that
// outlived being forced; then watches on for the rest.
void settleEndings();

// The ids of the watched processes that are still running.
std::vector<platform::ProcessId> processesBeingEnded();

// For the unload, when no event loop may run any more: blocks until every watched process has ended or been given up,
// within their shared grace period and wait, so at most gracePeriod + forcedEndWait in all.
void awaitEndings();

// As the registry keeps them: the processes watched, in the order they were asked to end, which orders the lines of
// those seen ended together (each one's deadline is in its record), and the next look.
struct Endings {
	std::vector<platform::ProcessHandle> order;
	timers::Id check = 0;
};
