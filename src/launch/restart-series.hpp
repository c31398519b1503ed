#pragma once

// What an entry's restart key asks for, and the arithmetic of a series of restarts: their waits and when the series
// gives up. No clock of its own: the moments come from the caller.
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <chrono>
#include <optional>
#include <string>

enum class RestartPolicy { never, onFailure, always };

// "onFailure" and "always"; anything else, read as it was written, is never.
RestartPolicy restartPolicyOf(const std::string &key);

// Whether an end Quickmuster did not ask for, with that status, calls for a restart. A status that cannot be known (a
// program taken back, not this process's child) counts as a failure.
bool endCallsForRestart(RestartPolicy policy, platform::ExitStatus status);

constexpr int restartsPerSeries = 5;
// An end this long after the series' first one begins a new series.
constexpr std::chrono::minutes seriesWindow{10};

struct RestartSeries {
	timers::Clock::time_point firstEnd{};
	int restarts = 0;
};

struct RestartStep {
	int restart; // 1 to restartsPerSeries
	std::chrono::milliseconds wait;
};

// The restart that an end at that moment calls for, the series brought up to date (begun when there was none or
// when its window has passed); nothing once the series has had all its restarts, and then the series is over.
std::optional<RestartStep> nextRestart(std::optional<RestartSeries> &series, timers::Clock::time_point end);

// The reason a given-up entry fails with.
std::string givenUpReason();
