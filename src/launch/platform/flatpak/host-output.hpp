#pragma once

#include <chrono>
#include <functional>
#include <optional>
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

// The same, waiting without the event loop: what the command wrote once it closed its output or complete holds of what
// came so far, or nothing when the command could not start or neither came within the time.
std::optional<std::string> outputNow(HostCommandClient &client, const std::vector<std::string> &argv,
				     std::chrono::milliseconds within,
				     const std::function<bool(const std::string &output)> &complete);

} // namespace platform::flatpak
