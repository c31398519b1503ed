/*
 * Tracks which outputs are active and which loadouts a start has launched, and turns each start or
 * stop into a list of loadout ids. It launches and ends nothing itself: the caller acts on the
 * ids. Both calls first refresh what is known of launched loadouts, then ignore a start or stop
 * that changes nothing. The two records are shared without a lock, so calls must not overlap.
 */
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

static bool launchedBy(const std::vector<std::string> &launchOn, Output output)
{
	return std::any_of(launchOn.begin(), launchOn.end(), [output](const std::string &name) {
		// Set only when outputNamed returns true, so that test has to come first; an unknown name
		// matches no output.
		Output named;
		return outputNamed(name, named) && named == output;
	});
}

void OutputTriggers::remember(const std::vector<Loadout> &loadouts)
{
	for (const Loadout &loadout : loadouts) {
		// Only loadouts already launched are updated: adding one here would make started() pass
		// over it.
		const auto entry = launched.find(loadout.id);
		if (entry != launched.end())
			entry->second = {loadout.launchOn, loadout.quitOnStop};
	}
}

std::vector<std::uint64_t> OutputTriggers::started(Output output, const std::vector<Loadout> &loadouts)
{
	std::vector<std::uint64_t> toLaunch;
	remember(loadouts);
	if (!active.insert(output).second)
		return toLaunch;
	for (const Loadout &loadout : loadouts) {
		if (!launchedBy(loadout.launchOn, output) || launched.count(loadout.id))
			continue;
		// Another of its outputs already runs: its start launched it, or the loadout was not set to it then.
		const bool otherActive = std::any_of(active.begin(), active.end(), [&](Output other) {
			return other != output && launchedBy(loadout.launchOn, other);
		});
		if (otherActive)
			continue;
		launched[loadout.id] = {loadout.launchOn, loadout.quitOnStop};
		toLaunch.push_back(loadout.id);
	}
	return toLaunch;
}

std::vector<std::uint64_t> OutputTriggers::stopped(Output output, const std::vector<Loadout> &loadouts)
{
	std::vector<std::uint64_t> toEnd;
	remember(loadouts);
	if (!active.erase(output))
		return toEnd;
	for (auto entry = launched.begin(); entry != launched.end();) {
		const Triggers &triggers = entry->second;
		// With launchOn of streaming and recording, stopping streaming keeps the entry while
		// recording runs; stopping recording then removes it.
		const bool stillActive = std::any_of(active.begin(), active.end(), [&](Output other) {
			return launchedBy(triggers.launchOn, other);
		});
		if (stillActive) {
			++entry;
			continue;
		}
		if (triggers.quitOnStop)
			toEnd.push_back(entry->first);
		// Dropped even when nothing is to be ended, so that a later start can launch the loadout
		// again.
		entry = launched.erase(entry);
	}
	return toEnd;
}
