#pragma once

#include <string>

#include <sys/types.h>

// A private X server for one test process: started on a free display (Xvfb -displayfd), ended when this goes.
class XvfbServer {
public:
	XvfbServer();
	~XvfbServer();
	XvfbServer(const XvfbServer &) = delete;
	XvfbServer &operator=(const XvfbServer &) = delete;

	// ":N" once the server accepts connections; empty when it could not be started (error() tells why).
	const std::string &display() const { return name; }
	const std::string &error() const { return problem; }

private:
	pid_t pid = -1;
	std::string name;
	std::string problem;
};
