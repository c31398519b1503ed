#include "process-table.hpp"
#include "scratch-folder.hpp"

#include <QCoreApplication>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

extern char **environ;

bool isAlive(pid_t pid)
{
	ProcStat stat;
	return readProcStat(pid, stat) && stat.state != 'Z' && stat.state != 'X';
}

bool isZombie(pid_t pid)
{
	ProcStat stat;
	return readProcStat(pid, stat) && stat.state == 'Z';
}

bool isGone(pid_t pid)
{
	ProcStat stat;
	return !readProcStat(pid, stat);
}

std::string firstArgument(pid_t pid)
{
	const std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
	return text.substr(0, text.find('\0'));
}

static unsigned long long statusMask(pid_t pid, const char *key)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	unsigned long long mask = 0;
	while (std::getline(status, line)) {
		if (line.rfind(key, 0) == 0)
			mask |= std::strtoull(line.c_str() + std::strlen(key), nullptr, 16);
	}
	return mask;
}

bool termPending(pid_t pid)
{
	const unsigned long long term = 1ULL << (SIGTERM - 1);
	return ((statusMask(pid, "SigPnd:") | statusMask(pid, "ShdPnd:")) & term) != 0;
}

bool blocksTerm(pid_t pid)
{
	return (statusMask(pid, "SigBlk:") & (1ULL << (SIGTERM - 1))) != 0;
}

// The processes whose /proc stat line satisfies keep.
static std::vector<pid_t> processesWhere(const std::function<bool(const ProcStat &)> &keep)
{
	std::vector<pid_t> result;
	for (pid_t pid : allProcesses()) {
		ProcStat stat;
		if (readProcStat(pid, stat) && keep(stat))
			result.push_back(pid);
	}
	return result;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
	return processesWhere([parent](const ProcStat &stat) { return stat.parent == parent; });
}

std::vector<pid_t> sessionMembers(pid_t session)
{
	return processesWhere([session](const ProcStat &stat) { return stat.session == session; });
}

std::vector<pid_t> processesStartedAs(const std::string &path)
{
	std::vector<pid_t> result;
	for (pid_t pid : allProcesses()) {
		if (isAlive(pid) && firstArgument(pid) == path)
			result.push_back(pid);
	}
	return result;
}

int openDescriptorCount()
{
	int count = 0;
	DIR *dir = opendir("/proc/self/fd");
	while (const dirent *entry = readdir(dir)) {
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(dir);
	return count - 1; // the listing's own descriptor
}

long residentKilobytes()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::atol(line.c_str() + 6);
	}
	return -1;
}

int zombieChildren()
{
	int count = 0;
	for (pid_t pid : childrenOf(getpid())) {
		if (isZombie(pid))
			count++;
	}
	return count;
}

std::string uniqueName(const std::string &base)
{
	static int counter = 0;
	return base + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

static bool poll(const std::function<bool()> &condition, int milliseconds, bool runEvents)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
	for (;;) {
		if (runEvents && QCoreApplication::instance())
			QCoreApplication::processEvents();
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
}

bool waitFor(const std::function<bool()> &condition, int milliseconds)
{
	return poll(condition, milliseconds, true);
}

bool pollFor(const std::function<bool()> &condition, int milliseconds)
{
	return poll(condition, milliseconds, false);
}

void runEventsFor(int milliseconds)
{
	waitFor([] { return false; }, milliseconds);
}

pid_t startStranger(const std::vector<std::string> &argv, const std::string &folder, bool ownGroup)
{
	std::vector<char *> pointers;
	for (const std::string &argument : argv)
		pointers.push_back(const_cast<char *>(argument.c_str()));
	pointers.push_back(nullptr);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	if (!folder.empty())
		posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	if (ownGroup)
		posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
	posix_spawnattr_setpgroup(&attributes, 0);
	pid_t pid = 0;
	const int error = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	if (error)
		return 0;
	// posix_spawn returns a moment before the kernel fills in the new command line, which is what names a process;
	// one that has already exited has none to wait for.
	const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
	waitFor([&cmdline, pid] { return !readFile(cmdline).empty() || !isAlive(pid); });
	return pid;
}

void killStranger(pid_t pid)
{
	if (pid <= 0)
		return;
	// The whole group in one call: a walk over the children misses the one a script forks while the walk runs,
	// which then outlives the test and holds CTest's output open until its alarm. A process that leads no group (a
	// daemon left in another's) is killed alone, or the wait below lasts until its alarm.
	if (kill(-pid, SIGKILL) != 0)
		kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}
