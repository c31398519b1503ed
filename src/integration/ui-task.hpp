#pragma once

#include <functional>

// Runs work on OBS's UI thread, where everything of Quickmuster runs. Hotkeys call from libobs's hotkey thread (OBS
// reroutes them to its UI thread), obs-websocket from its own workers: neither does the work there.

// Queues the work and returns at once; on the UI thread too, it runs once the event loop is back.
void queueOnUiThread(std::function<void()> work);
// Queues the work and returns once it has run.
void runOnUiThread(const std::function<void()> &work);
