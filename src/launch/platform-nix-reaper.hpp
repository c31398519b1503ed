#pragma once

#include <sys/types.h>

#include <memory>

namespace platform::nix {

// Collects the exit status of a child this backend started, so that it never stays a zombie. The reaper owns
// watchFd (a pidfd of its own, or -1 when none could be had); the flag turns true once the child is reaped.
std::shared_ptr<const bool> reapWhenExited(pid_t pid, int watchFd);

// Reaps every watched child that has exited; works without an event loop, so every backend entry point calls it.
void reapExited();

// Drops every notifier and descriptor the reaper keeps; children not yet reaped are left to the host.
void stopReaping();

} // namespace platform::nix
