#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

// What a quit from anywhere (the window, the dock, a hotkey, remote control, a trigger) came to: how many programs it
// told to end, and whether all of them have ended since. The dock shows the last one.
struct QuitOutcome {
	std::uint64_t quitId = 0;
	// The last launch before the quit, whose later changes do not replace it.
	std::uint64_t launchesBefore = 0;
	std::size_t count = 0;
	bool ended = false;
};

// Ends what "Quit Apps" ends, or what launches of that tag started, and follows it; return how many were told to end.
std::size_t quitLaunchedPrograms();
std::size_t quitProgramsLaunchedBy(std::uint64_t launchTag);

// Called on the UI thread when a quit begins and when what it ended has ended; returns an id for
// removeQuitOutcomeListener.
int addQuitOutcomeListener(std::function<void(const QuitOutcome &outcome)> listener);
void removeQuitOutcomeListener(int id);
std::optional<QuitOutcome> lastQuitOutcome();
// Forgets the listeners and the last quit: at unload.
void stopFollowingQuits();
