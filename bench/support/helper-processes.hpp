#pragma once

#include "proc-stat.hpp"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Orphans of the processes a benchmark starts are handed to this process, which reaps them: PID 1 may not.
bool becomeSubreaper();

// posix_spawn of the file with no arguments and the inherited environment; -1 on failure.
pid_t spawnBare(const std::string &path);

struct ProcessInfo {
	pid_t id = 0;
	ProcStat stat;
};

// Every process now in /proc, zombies included.
std::vector<ProcessInfo> processTable();

// The process and all its descendants, deepest first.
std::vector<pid_t> processTree(pid_t root);

// Ids of running (not zombie) processes bearing one of the names.
std::vector<pid_t> processesNamed(const std::vector<std::string> &names);

// Each wait polls and gives up after limit; false then. waitUntilAllNamed polls finely, for timing a start from
// outside.
bool waitUntilGone(const std::vector<pid_t> &ids, std::chrono::milliseconds limit);
bool waitUntilAllNamed(const std::vector<std::string> &names, std::chrono::milliseconds limit);
// Waits for this process's child to exit, without polling, and reaps it.
bool waitForExit(pid_t id, std::chrono::milliseconds limit);
bool waitForChildren(pid_t parent, size_t count, std::chrono::milliseconds limit);
// Waits, yielding the processor, until the process shows its command line, as a launch must before it returns.
bool waitForCommandLine(pid_t id, std::chrono::milliseconds limit);

// SIGTERM to each (ids below 1 are passed over), then waits until they are gone; false when some outlived the limit.
bool endProcesses(const std::vector<pid_t> &ids);

// Sleeping helper processes that make the machine busier, ended when this goes.
class Sleepers {
public:
	Sleepers(const std::string &path, int count);
	~Sleepers();
	Sleepers(const Sleepers &) = delete;
	Sleepers &operator=(const Sleepers &) = delete;

	bool started() const { return started_; }

private:
	std::vector<pid_t> ids_;
	bool started_ = true;
};
