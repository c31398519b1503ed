/*
 * Holds the entries of a launch as a numbered group in the registry and launches them from a later
 * event loop turn. The callback carries only the group's number, so a group dropped in the
 * meantime is simply not found.
 */
#include "host-turns.hpp"
#include "ready-waits.hpp"
#include "registry.hpp"
#include "state-events.hpp"
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include "config/config.hpp"

#include <algorithm>

namespace {

using Held = ReadyWaits::Held;

void takeTurn(std::uint64_t turn)
{
	if (!registryOpen())
		return;
	std::vector<Held> &groups = registry().ready.held;
	const auto found =
		std::find_if(groups.begin(), groups.end(), [turn](const Held &group) { return group.turn == turn; });
	// Dropped meanwhile: "Quit Apps", Stop, a quit-on-stop, unload.
	if (found == groups.end())
		return;
	const Held group = std::move(*found);
	// Removed before launching, because a launch may hold its remaining entries again and push
	// onto this same vector.
	groups.erase(found);
	platform::lookAtStates([&group] { launchHeld(group, true); });
	stateChanged();
}

} // namespace

bool holdForHost(const Loadout &loadout, const std::vector<std::size_t> &held, std::uint64_t launchTag, bool answered)
{
	const std::uint64_t turn = registry().ready.lastTurn + 1;
	const auto go = [turn] { takeTurn(turn); };
	timers::Id next = 0;
	if (answered) {
		next = timers::schedule(std::chrono::milliseconds(0), go);
	} else {
		std::vector<std::string> files;
		for (const std::size_t index : held)
			files.push_back(loadout.programs[index].path + "/" + loadout.programs[index].executable);
		if (!platform::askAhead(files, go))
			return false;
	}
	// The number is used up only once the callback is arranged; a refusal by askAhead leaves the
	// registry as it was.
	registry().ready.lastTurn = turn;
	Held group = heldOf(loadout, held, launchTag);
	group.turn = turn;
	group.next = next;
	group.launched = std::make_shared<const Loadout>(loadout);
	registry().ready.held.push_back(std::move(group));
	stateChanged();
	return true;
}
