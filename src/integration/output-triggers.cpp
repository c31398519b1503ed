#include "output-triggers.hpp"

#include "config/config.hpp"

#include <algorithm>

bool outputNamed(const std::string &name, Output &output)
{
	static const struct {
		const char *name;
		Output output;
	} names[] = {
		{"streaming", Output::Streaming},
		{"recording", Output::Recording},
		{"replayBuffer", Output::ReplayBuffer},
		{"virtualCamera", Output::VirtualCamera},
	};
	for (const auto &known : names) {
		if (name == known.name) {
			output = known.output;
			return true;
		}
	}
	return false;
}

static bool launchedBy(const Loadout &loadout, Output output)
{
	return std::any_of(loadout.launchOn.begin(), loadout.launchOn.end(), [output](const std::string &name) {
		Output named;
		return outputNamed(name, named) && named == output;
	});
}

std::vector<std::string> OutputTriggers::started(Output output, const std::vector<Loadout> &loadouts)
{
	std::vector<std::string> toLaunch;
	if (!active.insert(output).second)
		return toLaunch;
	for (const Loadout &loadout : loadouts) {
		if (!launchedBy(loadout, output) || launched.count(loadout.name))
			continue;
		// Another of its outputs already runs: its start launched it, or the loadout was not set to it then.
		const bool otherActive = std::any_of(active.begin(), active.end(), [&](Output other) {
			return other != output && launchedBy(loadout, other);
		});
		if (otherActive)
			continue;
		launched.insert(loadout.name);
		toLaunch.push_back(loadout.name);
	}
	return toLaunch;
}

std::vector<std::string> OutputTriggers::stopped(Output output, const std::vector<Loadout> &loadouts)
{
	std::vector<std::string> toEnd;
	if (!active.erase(output))
		return toEnd;
	for (auto name = launched.begin(); name != launched.end();) {
		const auto loadout = std::find_if(loadouts.begin(), loadouts.end(),
						  [&](const Loadout &candidate) { return candidate.name == *name; });
		const bool stillActive = loadout != loadouts.end() &&
					 std::any_of(active.begin(), active.end(),
						     [&](Output other) { return launchedBy(*loadout, other); });
		if (stillActive) {
			++name;
			continue;
		}
		if (loadout != loadouts.end() && loadout->quitOnStop)
			toEnd.push_back(*name);
		name = launched.erase(name);
	}
	return toEnd;
}
