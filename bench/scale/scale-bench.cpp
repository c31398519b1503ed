// The registry at scale, under the default limit of 1024 descriptors: a launch of 1000 programs (the descriptors it
// holds while they run and after they ended, what launched.json records) and the end of 500 programs by "Quit Apps"
// and by exit with Autoclose, each beside a bare SIGTERM to every one of them.
#include "scale-programs.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

#include <string>

// Long enough for a grace period, a forced end and a loaded machine.
constexpr double endLimitSeconds = 30;

static std::string failuresOf(const LaunchSummary &summary)
{
	std::string text = std::to_string(summary.failed) + " of the starts failed";
	if (!summary.failures.empty())
		text += ", the first: " + summary.failures.front().reason;
	return text;
}

static bool endAll()
{
	const std::vector<pid_t> ids = registeredIds();
	closeLaunchedPrograms();
	return runLoopUntilGone(ids, endLimitSeconds);
}

static void launchThousand(benchmark::State &state)
{
	const std::string loadout = scaleLoadoutName(mostPrograms);
	for (auto _ : state) {
		const int before = openDescriptors();
		const auto start = std::chrono::steady_clock::now();
		const LaunchSummary summary = launchLoadoutSummarized(loadout);
		state.SetIterationTime(secondsSince(start));
		const int running = openDescriptors() - before;
		const int recorded = recordedPrograms();
		const bool ended = endAll();
		const int afterEnd = openDescriptors() - before;
		if (summary.failed != 0) {
			state.SkipWithError(failuresOf(summary).c_str());
			break;
		}
		if (!ended) {
			state.SkipWithError("the programs did not all end");
			break;
		}
		state.counters["running_fds"] = running;
		state.counters["ended_fds"] = afterEnd;
		state.counters["recorded_count"] = recorded;
	}
}

// One timed end of 500 freshly started programs: from the request until the last of them is gone.
static double endFiveHundred(bool exitWithAutoclose)
{
	const LaunchSummary summary = launchLoadoutSummarized(scaleLoadoutName(500));
	const std::vector<pid_t> ids = registeredIds();
	if (summary.failed != 0 || ids.size() != 500) {
		endAll();
		return -1;
	}
	const auto start = std::chrono::steady_clock::now();
	if (exitWithAutoclose) {
		// As obs_module_unload does with Autoclose on.
		closeLaunchedPrograms();
		closeRegistry();
	} else {
		closeLaunchedPrograms();
	}
	const bool gone = runLoopUntilGone(ids, endLimitSeconds);
	const double seconds = secondsSince(start);
	if (exitWithAutoclose) {
		openRegistry();
		keepRegistry();
	}
	return gone ? seconds : -1;
}

static double bareEndFiveHundred()
{
	std::vector<pid_t> ids;
	for (int i = 0; i < 500; i++)
		ids.push_back(spawnBare(sleeperFile()));
	const auto start = std::chrono::steady_clock::now();
	const bool gone = endProcesses(ids);
	return gone ? secondsSince(start) : -1;
}

static void endPrograms(benchmark::State &state, bool exitWithAutoclose)
{
	sideBySide(state, {{"", [exitWithAutoclose] { return endFiveHundred(exitWithAutoclose); }},
			   {"bare_ms", bareEndFiveHundred}});
}

void registerScaleBenchmarks()
{
	benchmark::RegisterBenchmark("scale/launch/N=1000", launchThousand)
		->UseManualTime()
		->Iterations(1)
		->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("scale/quit-apps/N=500", endPrograms, false)
		->UseManualTime()
		->Iterations(1)
		->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("scale/autoclose-exit/N=500", endPrograms, true)
		->UseManualTime()
		->Iterations(1)
		->Unit(benchmark::kMillisecond);
}
