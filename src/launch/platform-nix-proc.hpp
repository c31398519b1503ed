#pragma once

#include "platform.hpp"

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

// Whether the process's command line can be read yet; false also when it is gone, a zombie or a kernel thread.
bool hasCommandLine(pid_t pid);

// Id, parent and session of every process, in /proc's order; false when /proc cannot be read.
bool readAllStats(std::vector<ProcessRecord> &records);

// Whether a process runs under a name for which matches is true: the file name of its argv[0], or of its argv[1]
// when that is a file starting with "#!" (a script started by its interpreter line). Zombies run nothing.
bool anyCommandNamed(const std::function<bool(std::string_view name)> &matches);

} // namespace platform::nix
