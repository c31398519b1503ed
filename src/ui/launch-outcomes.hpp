#pragma once

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <cstdint>
#include <functional>
#include <optional>

// What each launch came to, kept current after it returned: a start that fails within moments (a program that exits at
// once, an opener that fails) moves from started to failed, and waiting entries move to started or failed as their
// timers fire. The settings window, the dock and remote control all show these.
struct LaunchOutcome {
	Loadout loadout; // as it was launched
	LaunchSummary summary;
};

// Follows every launch from now on; more calls change nothing.
void followLaunchOutcomes();
// Stops following and forgets every launch: at unload.
void stopFollowingLaunchOutcomes();

// Called on the UI thread when a launch returns and whenever its outcome changes later; returns an id for
// removeLaunchOutcomeListener.
int addLaunchOutcomeListener(std::function<void(const LaunchOutcome &outcome)> listener);
void removeLaunchOutcomeListener(int id);

// The outcome of that launch as it is now, or of the last launch; nothing before the first.
std::optional<LaunchOutcome> launchOutcome(std::uint64_t launchId);
std::optional<LaunchOutcome> lastLaunchOutcome();
