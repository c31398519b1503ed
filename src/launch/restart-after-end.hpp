#pragma once

// Keeping a program alive: an end Quickmuster did not ask for, of a process started or taken back for an entry whose
// restart key calls for it, starts the entry again after the series' wait. The wait is a waiting start of the
// registry, so whatever drops those ("Quit Apps", Stop, a quit-on-stop trigger, the unload, the entry switched off)
// ends the program for good.
#include "program-records.hpp"
#include "restart-series.hpp"
#include "platform/platform.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// For an end not asked for: schedules the entry's restart, or gives up on it as failed once its series is spent;
// true when a restart is pending.
bool restartAfterEnd(const EntryRef &entry, std::uint64_t launchTag, platform::ExitStatus status);

// The series under way, as the registry keeps them: by loadout identity and command.
struct RestartSeriesByEntry {
	std::map<std::string, std::optional<RestartSeries>> series;
};
