#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct ProgramEntry;

// Entries with a delay wait on the event loop; OBS's start-up never waits for them.

// Starts the entry once its delay has passed, with the running check made then; an entry of that loadout already
// waiting is not scheduled again. index is the entry's place in the loadout, for the events its start sends.
void startAfterDelay(const std::string &loadout, std::size_t index, const ProgramEntry &entry, std::uint64_t launchTag);
// How long the entry of that loadout still waits; nothing when it does not.
std::optional<double> secondsToStart(const std::string &loadout, const ProgramEntry &entry);
// Drops every start still waiting: "Quit Apps" and the module's unload.
void cancelWaitingStarts();
// Drops the starts still waiting of launches of that tag.
void cancelWaitingStartsOf(std::uint64_t launchTag);
