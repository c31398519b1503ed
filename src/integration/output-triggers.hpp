#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Loadout;

// The outputs whose start can launch a loadout, by the names config.json gives them.
enum class Output { Streaming, Recording, ReplayBuffer, VirtualCamera };

// Decides, as outputs start and stop, which loadouts a start launches and which a stop ends. While any of a
// loadout's launchOn outputs is active no other start launches it again, so that nothing starts twice when streaming
// and recording start together; the programs such a launch started end when the last of them stops, if the loadout
// asks for it. Loadouts are known by their ids, so two of one name, a rename or a removal meanwhile do not confuse
// them: one removed ends by the outputs and setting it last had.
class OutputTriggers {
public:
	// The ids of the loadouts to launch now.
	std::vector<std::uint64_t> started(Output output, const std::vector<Loadout> &loadouts);
	// The ids of the loadouts whose triggered programs end now.
	std::vector<std::uint64_t> stopped(Output output, const std::vector<Loadout> &loadouts);

private:
	// What a launched loadout last said, kept for when it is removed.
	struct Triggers {
		std::vector<std::string> launchOn;
		bool quitOnStop;
	};

	void remember(const std::vector<Loadout> &loadouts);

	std::set<Output> active;
	// Loadouts launched by a trigger whose outputs have not all stopped yet, by id.
	std::map<std::uint64_t, Triggers> launched;
};

// The output a launchOn string names; false for one this version does not know.
bool outputNamed(const std::string &name, Output &output);
