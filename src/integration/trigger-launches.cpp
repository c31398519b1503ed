#include "trigger-launches.hpp"
#include "ui-task.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <cstdint>
#include <map>

namespace {

OutputTriggers triggers;
// The tag of each loadout's last triggered launch, by name: what its outputs' stop ends.
std::map<std::string, std::uint64_t> launchTags;
std::uint64_t lastTag = 0;

} // namespace

void outputStarted(Output output)
{
	for (const std::string &name : triggers.started(output, Config::instance().loadouts)) {
		const std::uint64_t tag = ++lastTag;
		launchTags[name] = tag;
		queueOnUiThread([name, tag] { launchLoadoutSummarized(name, tag); });
	}
}

void outputStopped(Output output)
{
	for (const std::string &name : triggers.stopped(output, Config::instance().loadouts)) {
		const auto tag = launchTags.find(name);
		if (tag == launchTags.end())
			continue;
		const std::uint64_t ended = tag->second;
		launchTags.erase(tag);
		queueOnUiThread([ended] { closeProgramsLaunchedBy(ended); });
	}
}
