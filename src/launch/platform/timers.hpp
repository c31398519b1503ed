#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// Delays on the host's event loop: the one way the launcher and the closer wait, so that OBS's window never blocks.
// linux/timers.cpp runs them on Qt's event loop, windows/timers.cpp on the thread's message loop; the
// tests' fake platform runs them on a clock the tests advance.
namespace timers {

using Clock = std::chrono::steady_clock;
// 0 names no timer.
using Id = std::uint64_t;

Clock::time_point now();

// Calls callback once, on the event loop, when delay has passed. Nothing fires while no event loop runs (a host
// without one, or OBS after its loop has stopped); what must not be left undone is finished at unload without them.
Id schedule(std::chrono::milliseconds delay, std::function<void()> callback);

// Drops the callback of a timer that has not fired yet.
void cancel(Id id);

} // namespace timers

// How often a watch looks at the processes it waits for.
constexpr std::chrono::milliseconds watchInterval{10};
