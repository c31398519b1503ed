#pragma once

#include <functional>

// Runs work on OBS's UI thread, where everything of Quickmuster runs. Hotkeys call from libobs's hotkey thread (OBS
// reroutes them to its UI thread), obs-websocket from its own workers: neither does the work there.

// Queues the work and returns at once; OBS runs it at once when called on its UI thread.
void queueOnUiThread(std::function<void()> work);
// Queues the work and returns once it has run.
void runOnUiThread(const std::function<void()> &work);
