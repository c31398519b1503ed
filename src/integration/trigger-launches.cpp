#include "trigger-launches.hpp"
#include "ui-task.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "ui/quit-outcomes.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace {

OutputTriggers triggers;
// The tag of each loadout's last triggered launch, by the loadout's id: what its outputs' stop ends.
std::map<std::uint64_t, std::uint64_t> launchTags;
std::uint64_t lastTag = 0;
// The launch tags whose programs are to end, until their queued work or OBS's exit ends them.
std::set<std::uint64_t> dueEnds;
std::set<Output> stopping;

void launchLoadoutWithId(std::uint64_t id, std::uint64_t tag)
{
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	const auto loadout = std::find_if(loadouts.begin(), loadouts.end(),
					  [id](const Loadout &candidate) { return candidate.id == id; });
	if (loadout != loadouts.end())
		launchLoadoutAtSummarized(static_cast<std::size_t>(loadout - loadouts.begin()), tag);
}

void endDue(std::uint64_t tag)
{
	if (dueEnds.erase(tag))
		quitProgramsLaunchedBy(tag);
}

} // namespace

void outputStarted(Output output)
{
	stopping.erase(output);
	for (const std::uint64_t id : triggers.started(output, Config::instance().loadouts)) {
		const std::uint64_t tag = ++lastTag;
		launchTags[id] = tag;
		queueOnUiThread([id, tag] { launchLoadoutWithId(id, tag); });
	}
}

void outputStopping(Output output)
{
	stopping.insert(output);
}

void outputStopped(Output output)
{
	stopping.erase(output);
	for (const std::uint64_t id : triggers.stopped(output, Config::instance().loadouts)) {
		const auto tag = launchTags.find(id);
		if (tag == launchTags.end())
			continue;
		const std::uint64_t ended = tag->second;
		launchTags.erase(tag);
		dueEnds.insert(ended);
		queueOnUiThread([ended] { endDue(ended); });
	}
}

void endDueTriggeredPrograms()
{
	while (!stopping.empty())
		outputStopped(*stopping.begin());
	while (!dueEnds.empty())
		endDue(*dueEnds.begin());
}
