#pragma once

#include "config/config.hpp"
#include "support/program-folders.hpp"

#include <string>
#include <vector>

// What the process benchmarks start, prepared once per run.
struct BenchPrograms {
	std::vector<ProgramEntry> programs; // distinct sleepers, each in a folder of its own
	ProgramEntry tree;                  // becomes a tree of BENCH_TREE_PROCESSES processes
	std::string sleeper;                // the sleeper as built, for the machine's extra processes
	std::string script;                 // a shell script that starts the first scriptPrograms programs
};

constexpr int launchSizes[] = {1, 10, 50};
constexpr int scriptPrograms = 10;
constexpr int treeSizes[] = {1, 10, 50};

const BenchPrograms &benchPrograms();

// The programs of "launch-N" as "supervised-N": each entry restarts on failure.
constexpr int supervisedPrograms = 50;

// Copies the helpers into the folders, writes the script and puts the loadouts into Config::instance(): "launch-N" for
// each launch size, "supervised-N" and "tree".
bool prepareBenchPrograms(ProgramFolders &folders);

std::string launchLoadoutName(int count);
std::string supervisedLoadoutName(int count);
extern const char treeLoadoutName[];
