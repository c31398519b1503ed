#include "restart-after-end.hpp"
#include "asked-ahead.hpp"
#include "program-records.hpp"
#include "process-closer.hpp"
#include "registry.hpp"
#include "waiting-starts.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <vector>

namespace {

// How often a launcher's session is looked at once the launcher has exited.
constexpr std::chrono::milliseconds sessionLookStep{500};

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

// As a waiting start is keyed: dropping the restart ends the series.
std::string keyOf(const EntryRef &ref)
{
	return std::to_string(ref.loadoutId) + '\n' + ref.path + '\n' + ref.executable + '\n' + ref.arguments;
}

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
	return restartAfterDelay(*loadout, *entry, launchTag, step->wait, step->restart);
}

// Still the registry's, and not asked to end: "Quit Apps", Stop and a quit-on-stop trigger mark it as they end what
// it left.
bool stillSupervised(const std::shared_ptr<LaunchedProcess> &process)
{
	const auto found = registry().records.find(process->handle);
	return found != registry().records.end() && found->second == process && process->phase == Phase::running;
}

void lookAtSession(const std::shared_ptr<LaunchedProcess> &process, std::function<void(bool)> ended)
{
	auto look = std::make_shared<timers::Id>(0);
	*look = timers::schedule(sessionLookStep, [process, ended, look] {
		registry().restarts.sessionLooks.erase(*look);
		whenAskedAhead({}, [process, ended] {
			if (!stillSupervised(process)) {
				ended(false);
				return;
			}
			if (sessionOutlives(process->id)) {
				lookAtSession(process, ended);
				return;
			}
			// What the launcher left was not this process's child: how it ended cannot be known.
			ended(restartAfterEnd(*process->entry, process->launchTag, platform::unknownExit));
		});
	});
	registry().restarts.sessionLooks.insert(*look);
}

} // namespace

void superviseEnd(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status,
		  std::function<void(bool restarting)> ended)
{
	const Loadout *loadout = nullptr;
	const ProgramEntry *entry = entryNow(*process->entry, loadout);
	// An end asked for ends the series too: a start after it begins a new one.
	if (process->phase != Phase::running || process->restartDropped)
		registry().restarts.series.erase(keyOf(*process->entry));
	if (process->phase != Phase::running || process->restartDropped || !entry ||
	    restartPolicyOf(entry->restart) == RestartPolicy::never) {
		ended(false);
		return;
	}
	if (sessionOutlives(process->id)) {
		lookAtSession(process, std::move(ended));
		return;
	}
	ended(restartAfterEnd(*process->entry, process->launchTag, status));
}

void stopWatchingSessions()
{
	for (const timers::Id look : registry().restarts.sessionLooks)
		timers::cancel(look);
	registry().restarts.sessionLooks.clear();
}
