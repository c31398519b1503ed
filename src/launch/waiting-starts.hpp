#pragma once

#include "platform/timers.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

struct Loadout;
struct ProgramEntry;

// Entries with a delay wait on the event loop; OBS's start-up never waits for them.

// Starts the entry once its delay has passed, as the loadout then holds it, with the running check made then; an entry
// of that loadout already waiting is not scheduled again. A start whose entry has been removed or switched off by then
// is dropped.
void startAfterDelay(const Loadout &loadout, const ProgramEntry &entry, std::uint64_t launchTag);
// The same for the restart of a series (1 to 5) after that wait; false when the entry waits already.
bool restartAfterDelay(const Loadout &loadout, const ProgramEntry &entry, std::uint64_t launchTag,
		       std::chrono::milliseconds wait, int restart);
// How long the entry of that loadout still waits for its delay; nothing when it does not.
std::optional<double> secondsToStart(const Loadout &loadout, const ProgramEntry &entry);
struct PendingRestart {
	double seconds;
	int restart;
};
// The restart the entry of that loadout waits for, and how long it still waits; nothing when it waits for none.
std::optional<PendingRestart> pendingRestart(const Loadout &loadout, const ProgramEntry &entry);
// Drops the starts still waiting for entries that their loadout, renamed or not, no longer holds switched on.
void dropStartsNoLongerWanted();
// Drops the start of that entry if it waits: Stop on its row.
void cancelWaitingStart(const Loadout &loadout, const ProgramEntry &entry);
// Drops the restart that entry waits for, if it does, and with it the series: a start asked for begins anew. True
// when one was pending.
bool dropPendingRestart(const Loadout &loadout, const ProgramEntry &entry);
// Drops the start that entry waits for, after its delay or as a restart (ending the series), but not what waits for
// it: Start on its row. True when one was waiting.
bool dropWaitingStart(const Loadout &loadout, const ProgramEntry &entry);
// Drops every start still waiting: "Quit Apps" and the module's unload.
void cancelWaitingStarts();
// Drops the starts still waiting of launches of that tag.
void cancelWaitingStartsOf(std::uint64_t launchTag);

// The starts waiting, as the registry keeps them: by loadout and command, so that the same program with the same
// arguments waits once.
struct WaitingStarts {
	struct Waiting {
		timers::Id timer;
		std::uint64_t launchTag;
		timers::Clock::time_point due;
		std::uint64_t loadoutId;
		// The restart it is, 1 to 5; 0 for a start after the entry's delay.
		int restart = 0;
		// Due, and asking the system ahead (asked-ahead.hpp).
		bool asked = false;
	};
	std::map<std::string, Waiting> waiting;
};
