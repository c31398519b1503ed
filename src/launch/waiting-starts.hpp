#pragma once

#include "platform/timers.hpp"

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
// How long the entry of that loadout still waits; nothing when it does not.
std::optional<double> secondsToStart(const Loadout &loadout, const ProgramEntry &entry);
// Drops the starts still waiting for entries that their loadout, renamed or not, no longer holds switched on.
void dropStartsNoLongerWanted();
// Drops the start of that entry if it waits: Stop on its row.
void cancelWaitingStart(const Loadout &loadout, const ProgramEntry &entry);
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
	};
	std::map<std::string, Waiting> waiting;
};
