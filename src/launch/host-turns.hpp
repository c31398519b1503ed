#pragma once

// Inside the Flatpak sandbox every question about the programs and their files is the host's, and the host takes a
// quarter of a second or more to list its processes. So a launch there asks the host ahead, on the event loop, and then
// starts one entry per turn of the event loop, answered from what it asked; the entries not started yet are held
// meanwhile as a ready check holds them, their rows "Waiting (asking the host)". "Quit Apps", Stop, a launch's
// quit-on-stop and unload drop them; an edit of the loadout meanwhile does not, since the launch was asked for the
// loadout as it was then, saved or not. Elsewhere every answer is at hand and nothing is held.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Loadout;

// Holds those entries of the loadout, by their places there, for the host, and launches them in order once it has
// answered; answered: it has already (a launch's next turn), and they go on at the next turn of the event loop. False
// when no host is asked here, and nothing is held.
bool holdForHost(const Loadout &loadout, const std::vector<std::size_t> &held, std::uint64_t launchTag, bool answered);
