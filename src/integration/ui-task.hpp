#pragma once

#include <functional>

// Runs work on OBS's UI thread, where everything of Quickmuster runs. Hotkeys call from libobs's hotkey thread (OBS
// reroutes them to its UI thread), obs-websocket from its own workers: neither does the work there.

// Queues the work and returns at once; on the UI thread too, it runs once the event loop is back. Once the tasks are
// closed, work is dropped, also work queued before that has not run yet.
void queueOnUiThread(std::function<void()> work);
// From OBS's exit on nothing queued runs: OBS still runs what its event loop holds while it takes its windows down,
// after the plug-in has let go of what the work would use. Closing is for good, until the module loads again; it
// may be called from any thread.
void closeUiTasks();
void openUiTasks();

// Marks the plug-in's work on the UI thread while it lives. OBS 29 takes its windows down from inside its SIGINT
// handler, wherever the signal finds the UI thread, and runs what its event loop holds from there: work that finds
// itself inside that handler, or the plug-in's own work below it on the stack, waits for the event loop instead.
class UiWork {
public:
	UiWork();
	~UiWork();
	UiWork(const UiWork &) = delete;
	UiWork &operator=(const UiWork &) = delete;

	// Whether plug-in work is under way on this thread's stack.
	static bool underWay();
};
