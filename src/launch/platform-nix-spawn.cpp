#include "platform.hpp"
#include "platform-nix-process.hpp"
#include "platform-nix-proc.hpp"
#include "platform-nix-reaper.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

extern char **environ;

namespace platform {

namespace {

// How every program and opener starts: in its folder, in a session of its own (so a Ctrl+C in OBS's terminal does
// not reach it, and its descendants stay findable by session), with standard input from /dev/null, default signal
// handling, nothing blocked, and no descriptor of OBS's beyond 0-2.
class SpawnSetup
{
public:
	explicit SpawnSetup(const std::string &folder)
	{
		actionsReady = posix_spawn_file_actions_init(&actions) == 0;
		attributesReady = posix_spawnattr_init(&attributes) == 0;
		if (!actionsReady || !attributesReady) {
			error = ENOMEM;
			return;
		}
		keep(posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()));
		keep(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
		keep(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1));
		sigset_t all;
		sigfillset(&all);
		keep(posix_spawnattr_setsigdefault(&attributes, &all));
		sigset_t none;
		sigemptyset(&none);
		keep(posix_spawnattr_setsigmask(&attributes, &none));
		keep(posix_spawnattr_setflags(&attributes,
					      POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
	}
	~SpawnSetup()
	{
		if (actionsReady)
			posix_spawn_file_actions_destroy(&actions);
		if (attributesReady)
			posix_spawnattr_destroy(&attributes);
	}
	SpawnSetup(const SpawnSetup &) = delete;
	SpawnSetup &operator=(const SpawnSetup &) = delete;

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	int error = 0;

private:
	void keep(int result)
	{
		if (error == 0)
			error = result;
	}
	bool actionsReady = false;
	bool attributesReady = false;
};

// A child we cannot watch is ended at once, so that a reported failure leaves nothing running; it is still reaped.
void abandon(pid_t pid)
{
	kill(pid, SIGKILL);
	nix::reapWhenExited(pid, -1);
}

} // namespace

bool startsAsProcess(const std::string &fullPath, const std::string &)
{
	struct stat info;
	return stat(fullPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(fullPath.c_str(), X_OK) == 0;
}

// Linux has no general way to ask a program for a minimised start, so the flag is ignored here.
StartResult startProcess(const std::string &fullPath, const std::string &folder, bool)
{
	nix::reapExited();
	SpawnSetup setup(folder);
	if (setup.error)
		return {nullptr, setup.error};

	char *argv[] = {const_cast<char *>(fullPath.c_str()), nullptr};
	pid_t pid;
	const int error = posix_spawn(&pid, fullPath.c_str(), &setup.actions, &setup.attributes, argv, environ);
	if (error)
		return {nullptr, error};

	const int pidfd = pidfd_open(pid, 0);
	const int watchFd = pidfd < 0 ? -1 : fcntl(pidfd, F_DUPFD_CLOEXEC, 0);
	if (watchFd < 0) {
		const int openError = errno;
		if (pidfd >= 0)
			close(pidfd);
		abandon(pid);
		return {nullptr, openError};
	}
	// Read while the child is certainly not yet reaped, so the time is its own.
	nix::StatFields fields;
	nix::readStat(pid, fields);

	auto *process = new nix::Process;
	process->pidfd = pidfd;
	process->pid = pid;
	process->started = fields.started;
	process->reaped = nix::reapWhenExited(pid, watchFd);
	return {process, 0};
}

OpenResult openDocument(const std::string &fullPath, const std::string &folder)
{
	nix::reapExited();
	struct stat info;
	if (stat(fullPath.c_str(), &info) != 0)
		return {false, errno};

	SpawnSetup setup(folder);
	if (setup.error)
		return {false, setup.error};
	char opener[] = "xdg-open";
	char *argv[] = {opener, const_cast<char *>(fullPath.c_str()), nullptr};
	pid_t pid;
	const int error = posix_spawnp(&pid, opener, &setup.actions, &setup.attributes, argv, environ);
	if (error)
		return {false, error};
	// The opener is never registered, only reaped.
	nix::reapWhenExited(pid, pidfd_open(pid, 0));
	return {true, 0};
}

} // namespace platform
