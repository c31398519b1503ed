// Starts a child that starts a grandchild; each level then waits for SIGTERM. When QUICKMUSTER_TREE_RECORD names a
// file, each level appends "<level> <order>" on SIGTERM, where order is "after-below" when the level below had
// already received its SIGTERM (or ended) by then and "before-below" otherwise, so a test can see that a tree was
// ended deepest first.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

static constexpr int deepestLevel = 2;

// Whether the process has SIGTERM pending, is dying or is gone.
static bool endedOrTold(pid_t pid)
{
	const std::string path = "/proc/" + std::to_string(pid) + "/status";
	FILE *status = std::fopen(path.c_str(), "r");
	if (!status)
		return true;
	const unsigned long long term = 1ULL << (SIGTERM - 1);
	bool result = false;
	char line[256];
	while (std::fgets(line, sizeof(line), status)) {
		if (std::strncmp(line, "State:", 6) == 0) {
			const char *state = line + 6 + std::strspn(line + 6, " \t");
			if (*state == 'Z' || *state == 'X')
				result = true;
		} else if (std::strncmp(line, "SigPnd:", 7) == 0 || std::strncmp(line, "ShdPnd:", 7) == 0) {
			if (std::strtoull(line + 7, nullptr, 16) & term)
				result = true;
		}
	}
	std::fclose(status);
	return result;
}

int main(int argc, char **argv)
{
	alarm(120);
	// SIGTERM stays blocked and pending until the process exits: it is noticed through a signalfd, never taken. So
	// the level above sees it pending (or this level ended), and a test can see in /proc that a level is ready
	// (sigwait would unblock SIGTERM while it waits).
	sigset_t term;
	sigemptyset(&term);
	sigaddset(&term, SIGTERM);
	sigprocmask(SIG_BLOCK, &term, nullptr);

	const int level = argc > 1 ? std::atoi(argv[1]) : 0;
	pid_t below = 0;
	if (level < deepestLevel) {
		std::string next = std::to_string(level + 1);
		char *childArgv[] = {argv[0], next.data(), nullptr};
		// The child inherits the blocked SIGTERM, so once the grandchild exists every level is ready.
		if (posix_spawn(&below, "/proc/self/exe", nullptr, nullptr, childArgv, environ) != 0)
			return 1;
	}

	pollfd termFd = {signalfd(-1, &term, SFD_CLOEXEC), POLLIN, 0};
	if (termFd.fd < 0)
		return 1;
	while (poll(&termFd, 1, -1) != 1) {
	}
	if (const char *recordPath = std::getenv("QUICKMUSTER_TREE_RECORD")) {
		const char *order = below == 0 ? "deepest" : endedOrTold(below) ? "after-below" : "before-below";
		const std::string line = std::to_string(level) + " " + order + "\n";
		const int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
		if (fd >= 0) {
			if (write(fd, line.data(), line.size()) < 0)
				return 1;
			close(fd);
		}
	}
	return 0;
}
