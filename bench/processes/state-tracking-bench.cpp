// What keeping the entry states current costs while OBS idles: the CPU time this process spends in one second of its
// event loop with N programs tracked (started through the backend and registered, so that each end is watched through
// its pidfd), against the same second with N programs of the same kind started bare and not tracked.
#include "bench-programs.hpp"
#include "idle-cpu.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

constexpr int trackedPrograms[] = {0, 200};

static double withTracking(int count)
{
	const std::filesystem::path sleeper = benchPrograms().sleeper;
	const std::string folder = sleeper.parent_path().string();
	const std::string name = sleeper.filename().string();
	for (int i = 0; i < count; i++) {
		const platform::StartResult started =
			platform::startProcess(sleeper.string(), folder, false, false, "", "");
		if (!platform::isValidHandle(started.handle))
			return -1;
		const EntryRef entry{"bench", static_cast<std::size_t>(i), folder, name, name, ""};
		registerLaunchedProcess(started.handle, false, 0, &entry);
	}
	settleEventLoop();
	const double cpu = cpuOfIdling(std::chrono::seconds(1));
	const std::vector<pid_t> ids = registeredIds();
	closeLaunchedPrograms();
	const bool gone = waitUntilGone(ids, helperLimit);
	settleEventLoop();
	return gone && ids.size() == static_cast<size_t>(count) ? cpu : -1;
}

static double withoutTracking(int count)
{
	Sleepers sleepers(benchPrograms().sleeper, count);
	if (!sleepers.started())
		return -1;
	settleEventLoop();
	return cpuOfIdling(std::chrono::seconds(1));
}

// The manual time is CPU seconds per second of idling, so 0.01 s is 1% of a core.
static void stateTracking(benchmark::State &state, int count)
{
	sideBySide(state, {{"", [count] { return withTracking(count); }},
			   {"untracked_ms", [count] { return withoutTracking(count); }}});
}

void registerStateTrackingBenchmarks()
{
	for (int count : trackedPrograms) {
		benchmark::RegisterBenchmark(("state-tracking/N=" + std::to_string(count)).c_str(), stateTracking,
					     count)
			->UseManualTime()
			->Iterations(3)
			->Unit(benchmark::kMillisecond);
	}
}
