// isProcessRunning on a machine with more and more processes, against one bare pass over /proc reading each name.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

constexpr int extraProcesses[] = {0, 200, 1000};

static void runningCheck(benchmark::State &state, int extra)
{
	Sleepers sleepers(benchPrograms().sleeper, extra);
	const std::string sleeperName = std::filesystem::path(benchPrograms().sleeper).filename().string();
	if (!sleepers.started()) {
		state.SkipWithError("could not start the extra sleeping processes");
		return;
	}
	// A check that sees nothing is fast for the wrong reason.
	if (extra > 0 && !(isProcessRunning(sleeperName) && minimalNameCheck(sleeperName))) {
		state.SkipWithError("a check does not see the sleeping helpers");
		return;
	}
	state.counters["processes"] = static_cast<double>(processTable().size());
	// Neither way may find the absent name: one that does has stopped early.
	const std::string absent = absentName;
	sideBySide(state,
		   {{"", [&absent] { return timed([&absent] { return !isProcessRunning(absent); }); }},
		    {"baseline_ms", [&absent] { return timed([&absent] { return !minimalNameCheck(absent); }); }}});
}

void registerRunningCheckBenchmarks()
{
	for (int extra : extraProcesses) {
		benchmark::RegisterBenchmark(("running-check/P+" + std::to_string(extra)).c_str(), runningCheck, extra)
			->UseManualTime()
			->Iterations(extra >= 1000 ? 40 : 100)
			->Unit(benchmark::kMillisecond);
	}
}
