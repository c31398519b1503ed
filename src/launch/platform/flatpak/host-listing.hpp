#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/platform/platform.hpp"

// The host's processes, as one host command lists them from the host's /proc: what the running check, the states
// and take-back ask about when the processes live outside the sandbox.
namespace platform::flatpak {

struct HostProcess {
	ProcessId id = 0;
	ProcessId parentId = 0;
	ProcessId sessionId = 0;
	std::uint32_t userId = 0;  // real user id
	std::uint64_t started = 0; // clock ticks since the host's boot
	std::string executable;    // /proc/PID/exe; empty where the host does not let it be read or where not asked
	std::vector<std::string> arguments; // /proc/PID/cmdline, argv[0] first
};

struct HostListing {
	std::string bootId;
	std::vector<HostProcess> processes;
};

// The host command: /bin/sh with the listing script, over every process or only over those named; without
// executables every executable is empty, and the listing takes about half as long.
std::vector<std::string> hostListingCommand(const std::vector<ProcessId> &only = {}, bool executables = true);

// The listing from the command's output, or nothing when the output is not exactly what the script writes (cut
// short, a field out of range, anything after its end).
std::optional<HostListing> parseHostListing(std::string_view output);

} // namespace platform::flatpak
