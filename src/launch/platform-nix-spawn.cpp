#include "platform-nix-spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

} // namespace

namespace nix {

int spawnInFolder(const char *file, char *const argv[], const std::string &folder, bool searchPath, pid_t &pid)
{
	SpawnSetup setup(folder);
	if (setup.error)
		return setup.error;
	return searchPath ? posix_spawnp(&pid, file, &setup.actions, &setup.attributes, argv, environ)
			  : posix_spawn(&pid, file, &setup.actions, &setup.attributes, argv, environ);
}

} // namespace nix

} // namespace platform
