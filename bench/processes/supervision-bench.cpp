// What keeping programs alive costs while OBS idles: the CPU time this process spends per second of a 10 s idle period
// of its event loop with 50 running programs whose entries restart on failure, against the same 50 programs launched
// from entries that never restart. Afterwards the first program is killed from outside: it must wait for its restart
// when supervised and not otherwise, so that the figure is known to come from supervised programs.
#include "bench-programs.hpp"
#include "idle-cpu.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <optional>
#include <string>

constexpr std::chrono::seconds idlePeriod{10};
// Longer than the launch's records take to settle, so that the idle period holds none of it.
constexpr std::chrono::seconds afterLaunch{3};

// The first entry's program killed from outside: whether its end, once told, waits for a restart, as the event and
// the entry's state both say; nothing when they differ, or when it did not run or its end was not told.
static std::optional<bool> restartingAfterKill(const Loadout &loadout)
{
	const EntryStatus first = entryStatuses(loadout).front();
	if (first.state != ProgramState::Running || first.processId == 0)
		return std::nullopt;
	std::optional<bool> restarting;
	const int listener = addProgramEventListener([&](const ProgramEvent &event) {
		if (event.kind == ProgramEvent::Exited && event.loadout == loadout.name && event.index == 0)
			restarting = event.restarting;
	});
	kill(static_cast<pid_t>(first.processId), SIGKILL);
	const auto deadline = std::chrono::steady_clock::now() + helperLimit;
	while (!restarting && std::chrono::steady_clock::now() < deadline)
		runEventLoopFor(std::chrono::milliseconds(10));
	removeProgramEventListener(listener);
	if (restarting && *restarting != (entryStatuses(loadout).front().state == ProgramState::Restarting))
		return std::nullopt;
	return restarting;
}

// CPU seconds per second of idling with the loadout's programs running; negative when they did not all start, the
// kill did not show the supervision asked for, or they did not all end.
static double idleWith(const std::string &name, bool supervised)
{
	const Loadout *loadout = Config::instance().findLoadout(name);
	const LaunchSummary summary = launchLoadoutSummarized(name);
	const std::vector<pid_t> ids = registeredIds();
	bool fine = loadout && summary.started == supervisedPrograms && ids.size() == supervisedPrograms;
	double cpu = -1;
	if (fine) {
		runEventLoopFor(afterLaunch);
		cpu = cpuOfIdling(idlePeriod) / static_cast<double>(idlePeriod.count());
		fine = restartingAfterKill(*loadout) == supervised;
	}
	closeLaunchedPrograms();
	fine = waitUntilGone(ids, helperLimit) && fine;
	settleEventLoop();
	return fine ? cpu : -1;
}

// The manual time is CPU seconds per second of idling, so 0.001 s is 0.1 % of a core. Two iterations: each way is
// measured first once.
static void supervision(benchmark::State &state)
{
	sideBySide(state, {{"", [] { return idleWith(supervisedLoadoutName(supervisedPrograms), true); }},
			   {"unsupervised_ms", [] { return idleWith(launchLoadoutName(supervisedPrograms), false); }}});
}

void registerSupervisionBenchmarks()
{
	benchmark::RegisterBenchmark(("supervision/N=" + std::to_string(supervisedPrograms)).c_str(), supervision)
		->UseManualTime()
		->Iterations(2)
		->Unit(benchmark::kMillisecond);
}
