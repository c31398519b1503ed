#pragma once

// Keeping a program alive: an end Quickmuster did not ask for, of a process started or taken back for an entry whose
// restart key calls for it, starts the entry again after the series' wait. The wait is a waiting start of the
// registry, so whatever drops those ("Quit Apps", Stop, a quit-on-stop trigger, the unload, the entry switched off)
// ends the program for good, and its series with it. A launcher has ended only once the members of the session it led
// have gone too.
#include "restart-series.hpp"
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

struct LaunchedProcess;

// For the end of a process started for an entry: calls ended once the program has ended (at once, or once the last
// member of a launcher's session has gone), with whether a restart is then pending. An end asked for, or of an entry
// that restarts never, is told at once. Once the series is spent the entry fails with the reason.
void superviseEnd(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status,
		  std::function<void(bool restarting)> ended);
// For the unload: drops the looks at launchers' sessions still under way, announcing nothing more.
void stopWatchingSessions();

// As the registry keeps them: the series under way, by loadout identity and command, and the looks at the sessions
// of launchers that have exited.
struct RestartSeriesByEntry {
	std::map<std::string, std::optional<RestartSeries>> series;
	std::set<timers::Id> sessionLooks;
};
