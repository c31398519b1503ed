#pragma once

#include <functional>

// Runs work on OBS's UI thread, where everything of Quickmuster runs. Hotkeys call from libobs's hotkey thread with
// its lock held, obs-websocket from its own workers: neither does the work there.

// Queues the work and returns at once.
void queueOnUiThread(std::function<void()> work);
// Queues the work and returns once it has run.
void runOnUiThread(const std::function<void()> &work);
