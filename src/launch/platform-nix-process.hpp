#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

// glibc 2.36 (Debian 12) declares pidfd_open and pidfd_send_signal without C linkage when compiled as C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cstdint>
#include <memory>

namespace platform::nix {

// What a Linux process handle is: an owned pidfd, so that signals can never reach a process that reused the id.
struct Process
{
	int pidfd = -1;
	pid_t pid = 0;
	std::uint64_t started = 0;
	// For programs this backend started, whether the reaper has collected them; null for processes opened by id.
	std::shared_ptr<const bool> reaped;
};

} // namespace platform::nix
