// launchLoadout of N programs against N bare passes over /proc plus N bare posix_spawn calls, and against a shell
// script that starts the same programs detached in their folders.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launcher.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

static std::vector<ProgramEntry> firstPrograms(int count)
{
	const std::vector<ProgramEntry> &all = benchPrograms().programs;
	return std::vector<ProgramEntry>(all.begin(), all.begin() + count);
}

// Closes what the launcher started and waits until all of it is gone; false when something is left.
static bool endLaunched(size_t expected)
{
	const std::vector<pid_t> ids = registeredIds();
	closeLaunchedPrograms();
	const bool gone = waitUntilGone(ids, helperLimit);
	settleEventLoop();
	return ids.size() == expected && gone;
}

// Waiting for the programs by name tells when a launch is complete from the outside, the same for both ways.
static void launchLoadoutUntilRunning(benchmark::State &state, int count, bool waitForNames)
{
	const std::string loadout = launchLoadoutName(count);
	const std::vector<std::string> names = executables(firstPrograms(count));
	for (auto _ : state) {
		const bool launched = launchLoadout(loadout);
		const bool running = !waitForNames || waitUntilAllNamed(names, helperLimit);
		state.PauseTiming();
		const bool ended = endLaunched(static_cast<size_t>(count));
		state.ResumeTiming();
		if (!launched || !running || !ended) {
			state.SkipWithError("the loadout did not launch, or its programs did not all end");
			break;
		}
	}
}

static void launchMeasured(benchmark::State &state, int count)
{
	launchLoadoutUntilRunning(state, count, false);
}

static void launchBaseline(benchmark::State &state, int count)
{
	const std::vector<ProgramEntry> programs = firstPrograms(count);
	const std::vector<std::string> names = executables(programs);
	const std::vector<std::string> paths = fullPaths(programs);
	std::vector<pid_t> ids;
	for (auto _ : state) {
		ids.clear();
		for (int i = 0; i < count; i++) {
			benchmark::DoNotOptimize(minimalNameCheck(names[i]));
			ids.push_back(spawnBare(paths[i]));
		}
		state.PauseTiming();
		const bool started = std::find(ids.begin(), ids.end(), -1) == ids.end();
		const bool ended = endProcesses(ids);
		state.ResumeTiming();
		if (!started || !ended) {
			state.SkipWithError("a bare spawn failed, or its process did not end");
			break;
		}
	}
}

static void launchAgainstScript(benchmark::State &state)
{
	launchLoadoutUntilRunning(state, scriptPrograms, true);
}

static void scriptBaseline(benchmark::State &state)
{
	const std::vector<std::string> names = executables(firstPrograms(scriptPrograms));
	for (auto _ : state) {
		const pid_t script = spawnBare(benchPrograms().script);
		const bool running = script > 0 && waitUntilAllNamed(names, helperLimit);
		state.PauseTiming();
		const bool scriptEnded = script > 0 && waitForExit(script, helperLimit);
		const std::vector<pid_t> ids = processesNamed(names);
		const bool ended = endProcesses(ids) && ids.size() == names.size();
		state.ResumeTiming();
		if (!running || !scriptEnded || !ended) {
			state.SkipWithError("the script did not start every program, or they did not all end");
			break;
		}
	}
}

void registerLaunchBenchmarks()
{
	for (int count : launchSizes) {
		const std::string size = "N=" + std::to_string(count);
		benchmark::RegisterBenchmark(("launch/" + size + "/measured").c_str(), launchMeasured, count)
			->MinTime(0.3)
			->Unit(benchmark::kMillisecond);
		benchmark::RegisterBenchmark(("launch/" + size + "/baseline").c_str(), launchBaseline, count)
			->MinTime(0.3)
			->Unit(benchmark::kMillisecond);
	}
	const std::string size = "N=" + std::to_string(scriptPrograms);
	benchmark::RegisterBenchmark(("launch-vs-script/" + size + "/measured").c_str(), launchAgainstScript)
		->MinTime(0.3)
		->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark(("launch-vs-script/" + size + "/baseline").c_str(), scriptBaseline)
		->MinTime(0.3)
		->Unit(benchmark::kMillisecond);
}
