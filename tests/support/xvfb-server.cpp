#include "xvfb-server.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Xvfb writes its display number to this descriptor once it is ready for clients.
static const int displayDescriptor = 3;
static const int startDeadlineMs = 10000;

XvfbServer::XvfbServer()
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) {
		problem = std::string("pipe: ") + std::strerror(errno);
		return;
	}
	const std::string fd = std::to_string(displayDescriptor);
	pid = fork();
	if (pid == 0) {
		// The server ends with this process, also when a test crashes before its destructor could run.
		prctl(PR_SET_PDEATHSIG, SIGTERM);
		if (fds[1] == displayDescriptor)
			fcntl(fds[1], F_SETFD, 0);
		else
			dup2(fds[1], displayDescriptor);
		const int null = open("/dev/null", O_WRONLY);
		dup2(null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		// No socket in /tmp/.X11-unix, a folder shared with every user: clients reach the server by Linux's
		// abstract socket of the same name.
		execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
		       "-nolisten", "unix", "-noreset", static_cast<char *>(nullptr));
		_exit(127);
	}
	close(fds[1]);
	if (pid < 0) {
		close(fds[0]);
		problem = std::string("cannot start Xvfb: ") + std::strerror(errno);
		return;
	}

	std::string number;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(startDeadlineMs);
	while (number.empty() || number.back() != '\n') {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		pollfd ready = {fds[0], POLLIN, 0};
		if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) != 1)
			break;
		char buffer[16];
		const ssize_t got = read(fds[0], buffer, sizeof(buffer));
		if (got <= 0)
			break;
		number.append(buffer, static_cast<size_t>(got));
	}
	close(fds[0]);
	if (number.empty() || number.back() != '\n') {
		problem = "Xvfb did not report a display within " + std::to_string(startDeadlineMs) + " ms";
		return;
	}
	number.pop_back();
	name = ":" + number;
}

XvfbServer::~XvfbServer()
{
	if (pid <= 0)
		return;
	kill(pid, SIGTERM);
	for (int i = 0; i < 100; i++) {
		if (waitpid(pid, nullptr, WNOHANG) == pid)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}
