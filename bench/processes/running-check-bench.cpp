// isProcessRunning on a machine with more and more processes, against one bare pass over /proc reading each name.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launcher.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

constexpr int extraProcesses[] = {0, 200, 1000};

static void runningCheck(benchmark::State &state, int extra, bool baseline)
{
	Sleepers sleepers(benchPrograms().sleeper, extra);
	const std::string sleeperName = std::filesystem::path(benchPrograms().sleeper).filename().string();
	if (!sleepers.started()) {
		state.SkipWithError("could not start the extra sleeping processes");
		return;
	}
	// A check that sees nothing is fast for the wrong reason.
	if (extra > 0 && !(baseline ? minimalNameCheck(sleeperName) : isProcessRunning(sleeperName))) {
		state.SkipWithError("the check does not see the sleeping helpers");
		return;
	}
	state.counters["processes"] = static_cast<double>(processTable().size());
	for (auto _ : state) {
		const bool running = baseline ? minimalNameCheck(absentName) : isProcessRunning(absentName);
		benchmark::DoNotOptimize(running);
	}
}

void registerRunningCheckBenchmarks()
{
	for (int extra : extraProcesses) {
		const std::string size = "P+" + std::to_string(extra);
		for (bool baseline : {false, true}) {
			const std::string name = "running-check/" + size + (baseline ? "/baseline" : "/measured");
			benchmark::RegisterBenchmark(name.c_str(), runningCheck, extra, baseline)
				->MinTime(0.2)
				->Unit(benchmark::kMicrosecond);
		}
	}
}
