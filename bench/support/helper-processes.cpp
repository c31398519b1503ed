/*
 * Starts helper processes, finds them through the process table and waits for them to appear or
 * end. Most waits go through pollUntil, which repeats a check until it holds or the limit passes;
 * waitForExit blocks on a process descriptor instead, and waitForCommandLine spins. Ending goes
 * from endProcesses through waitUntilGone to hasEnded, which also reaps, so an id should not be
 * waited for elsewhere at the same time.
 */
#include "helper-processes.hpp"
#include "proc-pass.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

extern char **environ;

using Clock = std::chrono::steady_clock;

static const std::chrono::microseconds pollInterval(1000);
// Fine enough not to blur a start-up of a few milliseconds, coarse enough to leave the processor to what starts.
static const std::chrono::microseconds timedPollInterval(100);
static const std::chrono::milliseconds endLimit(5000);

bool becomeSubreaper()
{
	// Orphaned descendants are now handed to this process instead of init, which lets hasEnded
	// reap them with waitpid.
	return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

pid_t spawnBare(const std::string &path)
{
	pid_t id = -1;
	char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
	if (posix_spawn(&id, path.c_str(), nullptr, nullptr, argv, environ) != 0)
		return -1;
	return id;
}

std::vector<ProcessInfo> processTable()
{
	std::vector<ProcessInfo> table;
	for (pid_t id : allProcesses()) {
		ProcessInfo info{id, {}};
		// A process can end between the listing and this read; it is then left out.
		if (readProcStat(id, info.stat))
			table.push_back(info);
	}
	return table;
}

// Adds descendants before their ancestor, so the root comes last: if 10 started 11 and 11 started
// 12, the order is 12, 11, 10. A process listed as its own parent is skipped, or the recursion
// would not end.
static void appendTree(const std::vector<ProcessInfo> &table, pid_t id, std::vector<pid_t> &tree)
{
	for (const ProcessInfo &info : table) {
		if (info.stat.parent == id && info.id != id)
			appendTree(table, info.id, tree);
	}
	tree.push_back(id);
}

std::vector<pid_t> processTree(pid_t root)
{
	std::vector<pid_t> tree;
	appendTree(processTable(), root, tree);
	return tree;
}

std::vector<pid_t> processesNamed(const std::vector<std::string> &names)
{
	std::vector<pid_t> ids;
	for (const ProcessInfo &info : processTable()) {
		// A zombie still has its name in the table but no longer runs.
		if (info.stat.state != 'Z' && std::find(names.begin(), names.end(), info.stat.name) != names.end())
			ids.push_back(info.id);
	}
	return ids;
}

// Reaped by us or by its parent. A zombie is not gone yet: its parent is one of the helpers, and when that ends the
// zombie is handed to this process, which then reaps it. No id below 1 names one process.
static bool hasEnded(pid_t id)
{
	if (id <= 0)
		return true;
	int status = 0;
	// For a process that is not our child waitpid fails, and the process table decides instead.
	if (waitpid(id, &status, WNOHANG) == id)
		return true;
	ProcStat stat;
	return !readProcStat(id, stat);
}

template <typename Done>
static bool pollUntil(Done done, std::chrono::milliseconds limit, std::chrono::microseconds interval = pollInterval)
{
	const Clock::time_point deadline = Clock::now() + limit;
	// The check comes before the deadline, so even a limit of zero tests once.
	while (!done()) {
		if (Clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(interval);
	}
	return true;
}

bool waitUntilGone(const std::vector<pid_t> &ids, std::chrono::milliseconds limit)
{
	std::vector<pid_t> left = ids;
	return pollUntil(
		[&left] {
			// An id is dropped once it has ended and not looked up again, since the system may
			// reuse it after reaping.
			left.erase(std::remove_if(left.begin(), left.end(), hasEnded), left.end());
			return left.empty();
		},
		limit);
}

bool waitUntilAllNamed(const std::vector<std::string> &names, std::chrono::milliseconds limit)
{
	return pollUntil([&names] { return allNamesRunning(names); }, limit, timedPollInterval);
}

bool waitForExit(pid_t id, std::chrono::milliseconds limit)
{
	// glibc 2.36's <sys/pidfd.h> lacks C++ linkage, so the call is made directly.
	const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, id, 0));
	if (pidfd < 0)
		return false;
	pollfd exited = {pidfd, POLLIN, 0};
	// A process descriptor becomes readable when its process ends, so no polling interval blurs
	// the moment of return. The waitpid after it succeeds only for a child of this process.
	const bool ended = poll(&exited, 1, static_cast<int>(limit.count())) == 1;
	close(pidfd);
	return ended && waitpid(id, nullptr, 0) == id;
}

bool waitForChildren(pid_t parent, size_t count, std::chrono::milliseconds limit)
{
	// The tree includes the parent itself, so waiting for 3 children needs 4 entries. Deeper
	// descendants count too.
	return pollUntil([parent, count] { return processTree(parent).size() >= count + 1; }, limit);
}

static bool showsCommandLine(pid_t id)
{
	const int fd = open(("/proc/" + std::to_string(id) + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	char first;
	const bool shown = read(fd, &first, 1) == 1;
	close(fd);
	return shown;
}

bool waitForCommandLine(pid_t id, std::chrono::milliseconds limit)
{
	const Clock::time_point deadline = Clock::now() + limit;
	while (!showsCommandLine(id)) {
		if (Clock::now() >= deadline)
			return false;
		// Yields instead of sleeping, so the return is not delayed by a sleep interval.
		sched_yield();
	}
	return true;
}

bool endProcesses(const std::vector<pid_t> &ids)
{
	for (pid_t id : ids) {
		// kill treats 0 and negative ids as process groups or, for -1, every process it may
		// signal.
		if (id > 0)
			kill(id, SIGTERM);
	}
	return waitUntilGone(ids, endLimit);
}

Sleepers::Sleepers(const std::string &path, int count)
{
	for (int i = 0; i < count; i++) {
		const pid_t id = spawnBare(path);
		if (id < 0) {
			// Stops at the first failure; the helpers already started stay in ids_, so the
			// destructor still ends them.
			started_ = false;
			return;
		}
		ids_.push_back(id);
	}
}

Sleepers::~Sleepers()
{
	endProcesses(ids_);
}
