// closeLaunchedPrograms of one registered tree of M processes, against M bare passes over /proc plus M bare kill
// calls; and, as the floor of a walk that must learn every process's parent, M passes reading each stat line.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launcher.hpp"
#include "launch/process-closer.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdlib>
#include <string>

enum class CloseWay
{
	closer,
	namePassAndKill,
	parentPassAndKill
};

// Starts the tree, through the launcher for the closer and bare otherwise; its processes deepest first, or empty.
static std::vector<pid_t> startTree(int size, CloseWay way)
{
	setenv("BENCH_TREE_PROCESSES", std::to_string(size).c_str(), 1);
	pid_t root = -1;
	if (way == CloseWay::closer) {
		if (launchLoadout(treeLoadoutName) && launchedProcesses.size() == 1)
			root = registeredIds().front();
	} else {
		root = spawnBare(benchPrograms().tree.path + "/" + benchPrograms().tree.executable);
	}
	if (root <= 0)
		return {};
	if (!waitForChildren(root, static_cast<size_t>(size - 1), helperLimit)) {
		closeLaunchedPrograms();
		endProcesses(processTree(root));
		return {};
	}
	return processTree(root);
}

static void closeTree(benchmark::State &state, int size, CloseWay way)
{
	for (auto _ : state) {
		state.PauseTiming();
		const std::vector<pid_t> tree = startTree(size, way);
		state.ResumeTiming();
		if (way == CloseWay::closer) {
			closeLaunchedPrograms();
		} else {
			for (pid_t id : tree) {
				if (way == CloseWay::namePassAndKill)
					benchmark::DoNotOptimize(minimalNameCheck(absentName));
				else
					benchmark::DoNotOptimize(minimalParentPass(id));
				kill(id, SIGTERM);
			}
		}
		state.PauseTiming();
		// Whatever the closer missed is ended here, so that no iteration leaves processes behind.
		const bool gone = waitUntilGone(tree, helperLimit);
		if (!gone)
			endProcesses(tree);
		settleEventLoop();
		state.ResumeTiming();
		if (tree.size() != static_cast<size_t>(size) || !gone) {
			state.SkipWithError("the tree did not start, or not all of it ended");
			break;
		}
	}
}

void registerCloseBenchmarks()
{
	const struct
	{
		const char *role;
		CloseWay way;
	} ways[] = {{"measured", CloseWay::closer},
		    {"baseline", CloseWay::namePassAndKill},
		    {"floor", CloseWay::parentPassAndKill}};
	for (int size : treeSizes) {
		for (const auto &way : ways) {
			const std::string name = "close/M=" + std::to_string(size) + "/" + way.role;
			benchmark::RegisterBenchmark(name.c_str(), closeTree, size, way.way)
				->MinTime(0.3)
				->Unit(benchmark::kMillisecond);
		}
	}
}
