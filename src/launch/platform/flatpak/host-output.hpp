#pragma once

#include <functional>
#include <string>
#include <vector>

#include "launch/platform/flatpak/host-command-client.hpp"

// A short host command whose standard output is the answer: the process listing, the checked signalling.
namespace platform::flatpak {

struct HostOutput {
	bool ended = false; // false: it could not start, and error says why
	ExitStatus status = unknownExit;
	std::string output;
	std::string error;
};

// Runs argv on the host with its standard output into a pipe and its other standard streams on /dev/null; onDone is
// called on the event loop with all it wrote, once it has ended.
void runForOutput(HostCommandClient &client, const std::vector<std::string> &argv,
		  std::function<void(const HostOutput &result)> onDone);

} // namespace platform::flatpak
