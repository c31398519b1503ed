/*
 * Runs a program with its standard output on a pipe and gathers what it writes. One deadline
 * covers both phases: reading until the pipe closes, then polling for the exit. Running past it in
 * either phase leads to the kill, and the result keeps the output read so far with exitedCleanly
 * still false.
 */
#include "child-output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char **environ;

ChildResult runCaptured(const std::vector<std::string> &arguments, std::chrono::milliseconds limit)
{
	ChildResult result;
	int pipeFds[2];
	if (arguments.empty() || pipe2(pipeFds, O_CLOEXEC) != 0)
		return result;

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The duplicate on standard output loses the close-on-exec flag, while both original pipe ends
	// close themselves in the child.
	posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
	std::vector<char *> argv;
	for (const std::string &argument : arguments)
		argv.push_back(const_cast<char *>(argument.c_str()));
	argv.push_back(nullptr);
	pid_t child = -1;
	const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	// While this process held a write end, read would never report the end of the output.
	close(pipeFds[1]);
	if (spawned != 0) {
		close(pipeFds[0]);
		return result;
	}

	const auto deadline = std::chrono::steady_clock::now() + limit;
	bool timedOut = false;
	char buffer[4096];
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd readable = {pipeFds[0], POLLIN, 0};
		// The time left is cut to whole milliseconds, so a remainder of 0.6 ms counts as 0 and
		// ends the wait.
		if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
			timedOut = true;
			break;
		}
		const ssize_t length = read(pipeFds[0], buffer, sizeof(buffer));
		if (length <= 0)
			break;
		result.output.append(buffer, static_cast<size_t>(length));
	}
	close(pipeFds[0]);

	// Standard output closed is not the end: the program may still hang on its way out.
	int status = 0;
	pid_t waited = 0;
	while (!timedOut && (waited = waitpid(child, &status, WNOHANG)) == 0) {
		if (std::chrono::steady_clock::now() >= deadline)
			timedOut = true;
		else
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	if (timedOut) {
		kill(child, SIGKILL);
		// SIGKILL cannot be caught, so this blocking wait only reaps the child.
		waitpid(child, &status, 0);
		return result;
	}
	result.exitedCleanly = waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	return result;
}
