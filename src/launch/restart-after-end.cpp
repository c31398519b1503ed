#include "restart-after-end.hpp"
#include "registry.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

namespace {

// The entry as the configuration holds it now, switched on, with its loadout; null when none does.
const ProgramEntry *entryNow(const EntryRef &ref, const Loadout *&loadout)
{
	for (const Loadout &now : Config::instance().loadouts) {
		if (ref.loadoutId == 0 || now.id != ref.loadoutId)
			continue;
		for (const ProgramEntry &entry : now.programs) {
			if (entry.enabled && ref.runs(entry)) {
				loadout = &now;
				return &entry;
			}
		}
	}
	return nullptr;
}

std::string keyOf(const EntryRef &ref)
{
	return std::to_string(ref.loadoutId) + '\n' + ref.path + '\n' + ref.executable + '\n' + ref.arguments;
}

} // namespace

bool restartAfterEnd(const EntryRef &ref, std::uint64_t launchTag, platform::ExitStatus status)
{
	const Loadout *loadout = nullptr;
	const ProgramEntry *entry = entryNow(ref, loadout);
	if (!entry || !endCallsForRestart(restartPolicyOf(entry->restart), status))
		return false;
	std::optional<RestartSeries> &series = registry().restarts.series[keyOf(ref)];
	const std::optional<RestartStep> step = nextRestart(series, timers::now());
	if (!step) {
		recordFailure(ref, givenUpReason());
		return false;
	}
	blog(LOG_INFO, "Restarting '%s' in %lld s (%d of %d)", logText(entry->shownName()).c_str(),
	     static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(step->wait).count()),
	     step->restart, restartsPerSeries);
	restartAfterDelay(*loadout, *entry, launchTag, step->wait, step->restart);
	return true;
}
