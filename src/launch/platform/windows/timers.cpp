// Timers on the thread's message loop (SetTimer without a window), which Qt's event loop on Windows runs as well.
#include "launch/platform/timers.hpp"

#include <windows.h>

#include <map>

// By SetTimer's id, which is unique among the timers pending.
static std::map<UINT_PTR, std::function<void()>> pending;

static void CALLBACK fire(HWND, UINT, UINT_PTR timer, DWORD)
{
	KillTimer(nullptr, timer);
	auto found = pending.find(timer);
	if (found == pending.end())
		return;
	// Out of the table first: the callback may schedule or cancel timers.
	const std::function<void()> callback = std::move(found->second);
	pending.erase(found);
	callback();
}

namespace timers {

Clock::time_point now()
{
	return Clock::now();
}

Id schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
	const UINT_PTR timer = SetTimer(nullptr, 0, static_cast<UINT>(delay.count()), fire);
	if (timer != 0)
		pending[timer] = std::move(callback);
	return timer;
}

void cancel(Id id)
{
	if (pending.erase(static_cast<UINT_PTR>(id)))
		KillTimer(nullptr, static_cast<UINT_PTR>(id));
}

} // namespace timers
