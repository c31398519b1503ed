#pragma once

#include <sys/types.h>

#include <cstdint>

namespace platform::nix {

struct StatFields
{
	pid_t parentId = 0;
	pid_t sessionId = 0;
	std::uint64_t started = 0; // clock ticks after boot
};

// Reads /proc/PID/stat; false when the process is gone.
bool readStat(pid_t pid, StatFields &fields);

} // namespace platform::nix
