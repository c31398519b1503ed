// launchLoadout of N programs against N bare passes over /proc plus N bare posix_spawn calls, and against a shell
// script that starts the same programs detached in their folders.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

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

// The launcher's work, then its programs ended; waitForNames also times until every program is seen by name.
static double launchThroughLauncher(int count, bool waitForNames)
{
	const std::string loadout = launchLoadoutName(count);
	const std::vector<std::string> names = executables(firstPrograms(count));
	const double seconds = timed([&] {
		const bool launched = launchLoadout(loadout);
		return launched && (!waitForNames || waitUntilAllNamed(names, helperLimit));
	});
	const bool ended = endLaunched(static_cast<size_t>(count));
	return ended ? seconds : -1;
}

enum class BareLaunch {
	spawn,                    // a pass and a bare posix_spawn per program
	spawnAndAwaitCommandLine, // the same, then waiting until the new process shows its command line
	spawnUntilAllNamed        // a pass and a spawn per program, timed until every program is seen by name
};

// What a launch costs at the least: a fresh pass over /proc for each program's check, and its start.
static double launchBare(int count, BareLaunch way)
{
	const std::vector<ProgramEntry> programs = firstPrograms(count);
	const std::vector<std::string> names = executables(programs);
	const std::vector<std::string> paths = fullPaths(programs);
	std::vector<pid_t> ids;
	const double seconds = timed([&] {
		for (int i = 0; i < count; i++) {
			if (minimalNameCheck(names[i]))
				return false;
			const pid_t id = spawnBare(paths[i]);
			if (id < 0)
				return false;
			ids.push_back(id);
			if (way == BareLaunch::spawnAndAwaitCommandLine && !waitForCommandLine(id, helperLimit))
				return false;
		}
		return way != BareLaunch::spawnUntilAllNamed || waitUntilAllNamed(names, helperLimit);
	});
	const bool ended = endProcesses(ids);
	return ended ? seconds : -1;
}

// The script starts its programs and exits; it counts as done when every program is seen by name.
static double launchByScript()
{
	const std::vector<std::string> names = executables(firstPrograms(scriptPrograms));
	pid_t script = -1;
	const double seconds = timed([&] {
		script = spawnBare(benchPrograms().script);
		return script > 0 && waitUntilAllNamed(names, helperLimit);
	});
	const bool scriptEnded = script > 0 && waitForExit(script, helperLimit);
	const std::vector<pid_t> ids = processesNamed(names);
	const bool ended = endProcesses(ids) && ids.size() == names.size();
	return scriptEnded && ended ? seconds : -1;
}

static void launch(benchmark::State &state, int count)
{
	state.counters["processes"] = static_cast<double>(processTable().size());
	sideBySide(state, {{"", [count] { return launchThroughLauncher(count, false); }},
			   {"baseline_ms", [count] { return launchBare(count, BareLaunch::spawn); }},
			   {"await_ms", [count] { return launchBare(count, BareLaunch::spawnAndAwaitCommandLine); }}});
}

static void launchAgainstScript(benchmark::State &state)
{
	state.counters["processes"] = static_cast<double>(processTable().size());
	sideBySide(state, {{"", [] { return launchThroughLauncher(scriptPrograms, true); }},
			   {"script_ms", [] { return launchByScript(); }},
			   {"floor_ms", [] { return launchBare(scriptPrograms, BareLaunch::spawnUntilAllNamed); }}});
}

// Each repetition near a second or less, the larger loadouts with fewer iterations.
static int launchIterations(int count)
{
	if (count >= 50)
		return 5;
	if (count >= 10)
		return 20;
	return 60;
}

void registerLaunchBenchmarks()
{
	for (int count : launchSizes) {
		benchmark::RegisterBenchmark(("launch/N=" + std::to_string(count)).c_str(), launch, count)
			->UseManualTime()
			->Iterations(launchIterations(count))
			->Unit(benchmark::kMillisecond);
	}
	benchmark::RegisterBenchmark(("launch-vs-script/N=" + std::to_string(scriptPrograms)).c_str(),
				     launchAgainstScript)
		->UseManualTime()
		->Iterations(20)
		->Unit(benchmark::kMillisecond);
}
