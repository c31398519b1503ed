// closeLaunchedPrograms of one registered tree of M processes, against M bare passes over /proc plus M bare kill
// calls; and, as the floor of a walk that must learn every process's parent, M passes reading each stat line.
#include "bench-programs.hpp"
#include "process-benchmarks.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"
#include "support/helper-processes.hpp"
#include "support/proc-pass.hpp"
#include "support/side-by-side.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <cstdlib>
#include <string>

enum class CloseWay { closer, namePassAndKill, parentPassAndKill };

// Starts the tree, through the launcher for the closer and bare otherwise; its processes deepest first, or empty.
static std::vector<pid_t> startTree(int size, CloseWay way)
{
	setenv("BENCH_TREE_PROCESSES", std::to_string(size).c_str(), 1);
	pid_t root = -1;
	if (way == CloseWay::closer) {
		if (launchLoadout(treeLoadoutName) && registry().launchedProcesses.size() == 1)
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

// One timed close of a fresh tree; whatever a way missed is ended afterwards, so that none leaves processes behind.
static double closeTree(int size, CloseWay way)
{
	const std::vector<pid_t> tree = startTree(size, way);
	if (tree.size() != static_cast<size_t>(size)) {
		closeLaunchedPrograms();
		endProcesses(tree);
		settleEventLoop();
		return -1;
	}
	const double seconds = timed([&] {
		if (way == CloseWay::closer)
			return closeLaunchedPrograms();
		bool found = false;
		for (pid_t id : tree) {
			if (way == CloseWay::namePassAndKill)
				found = minimalNameCheck(absentName) || found;
			else
				benchmark::DoNotOptimize(minimalParentPass(id));
			kill(id, SIGTERM);
		}
		return !found;
	});
	const bool gone = waitUntilGone(tree, helperLimit);
	if (!gone)
		endProcesses(tree);
	settleEventLoop();
	return gone ? seconds : -1;
}

static void closeOneTree(benchmark::State &state, int size)
{
	state.counters["processes"] = static_cast<double>(processTable().size());
	sideBySide(state, {{"", [size] { return closeTree(size, CloseWay::closer); }},
			   {"baseline_ms", [size] { return closeTree(size, CloseWay::namePassAndKill); }},
			   {"floor_ms", [size] { return closeTree(size, CloseWay::parentPassAndKill); }}});
}

// Each repetition near a second or less, the larger trees with fewer iterations.
static int closeIterations(int size)
{
	if (size >= 50)
		return 4;
	if (size >= 10)
		return 10;
	return 40;
}

void registerCloseBenchmarks()
{
	for (int size : treeSizes) {
		benchmark::RegisterBenchmark(("close/M=" + std::to_string(size)).c_str(), closeOneTree, size)
			->UseManualTime()
			->Iterations(closeIterations(size))
			->Unit(benchmark::kMillisecond);
	}
}
