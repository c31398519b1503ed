#pragma once

#include <set>
#include <string>
#include <vector>

struct Loadout;

// The outputs whose start can launch a loadout, by the names config.json gives them.
enum class Output { Streaming, Recording, ReplayBuffer, VirtualCamera };

// Decides, as outputs start and stop, which loadouts a start launches and which a stop ends. While any of a
// loadout's launchOn outputs is active no other start launches it again, so that nothing starts twice when streaming
// and recording start together; the programs such a launch started end when the last of them stops, if the loadout
// asks for it. Loadouts are named, so editing the list meanwhile does not confuse them.
class OutputTriggers {
public:
	// The names of the loadouts to launch now.
	std::vector<std::string> started(Output output, const std::vector<Loadout> &loadouts);
	// The names of the loadouts whose triggered programs end now.
	std::vector<std::string> stopped(Output output, const std::vector<Loadout> &loadouts);

private:
	std::set<Output> active;
	// Loadouts launched by a trigger whose outputs have not all stopped yet.
	std::set<std::string> launched;
};

// The output a launchOn string names; false for one this version does not know.
bool outputNamed(const std::string &name, Output &output);
