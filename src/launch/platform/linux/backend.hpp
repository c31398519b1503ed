#pragma once

// Private to the Linux backend: the process handle, the /proc reader and the reaper, which backend.cpp joins.
#include "launch/platform/platform.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>

// glibc 2.36 (Debian 12) declares pidfd_open and pidfd_send_signal without C linkage when compiled as C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::nix {

// Repeats a call for as long as a signal interrupts it; every call here that can block goes through it.
template <typename Call>
auto retryOnSignal(Call call) -> decltype(call())
{
	decltype(call()) result;
	do {
		result = call();
	} while (result == -1 && errno == EINTR);
	return result;
}

// What the reaper knows of a child this backend started.
struct ChildState {
	bool reaped = false;
	// The exit code, or 128 plus the signal that ended it; unknownExit when someone else in the host collected it.
	ExitStatus status = unknownExit;
	// For programs: the members of the session it led, listed after it ended and before it was reaped, while its
	// id, and so the session's, could be nobody else's.
	std::vector<ProcessRecord> session;
};

// What a Linux process handle is: an owned pidfd, so that signals can never reach a process that reused the id.
struct Process {
	int pidfd = -1;
	pid_t pid = 0;
	std::uint64_t started = 0;
	// For children this backend started, what the reaper knows of them; null for processes opened by id.
	std::shared_ptr<const ChildState> child;
};

// The /proc reader (proc.cpp).

struct StatFields {
	pid_t parentId = 0;
	pid_t sessionId = 0;
	std::uint64_t started = 0; // clock ticks after boot
};

// Reads /proc/PID/stat; false when the process is gone.
bool readStat(pid_t pid, StatFields &fields);

// Whether the process's command line can be read yet; false also when it is gone, a zombie or a kernel thread.
bool hasCommandLine(pid_t pid);

// Whether the process's real user is this process's real user; false also when it is gone.
bool ownedByRealUser(pid_t pid);

// The words of /proc/PID/cmdline, whole however long; false when it cannot be read or is empty.
bool readCommandLine(pid_t pid, std::vector<std::string> &words);

// Id, parent and session of every process of this process's real user, in /proc's order; false when /proc cannot be
// read.
bool readAllStats(std::vector<ProcessRecord> &records);

// Whether a process of this process's real user runs under a name for which matches is true: the file name of its
// argv[0], or of its argv[1] when that is a file starting with "#!" (a script started by its interpreter line).
// Zombies run nothing.
bool anyCommandNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches);

// The reaper (reaper.cpp).

// Collects the exit status of a child this backend started, so that it never stays a zombie. The reaper owns
// watchFd (a pidfd of its own, or -1 when none could be had); the state tells once the child is reaped. For a program
// (keepSession) the members of its session are kept too.
std::shared_ptr<const ChildState> reapWhenExited(pid_t pid, int watchFd, bool keepSession);

// Calls onExit, on the event loop, once the process has ended: a child's status as the reaper collects it,
// unknownExit for another process (one this backend did not start, or whose id was opened).
void notifyOnExit(const Process &process, std::function<void(ExitStatus status)> onExit);

// Reaps every watched child that has exited; works without an event loop, so every backend entry point calls it.
void reapExited();
// Reaps that one child if it has exited: for the calls a state look makes per entry, which would otherwise try every
// child once per entry.
void reapIfExited(const Process &process);

// Drops every notifier and descriptor the reaper keeps; children not yet reaped are left to the host.
void stopReaping();

// Whether this thread runs Qt's event loop, so that notifiers and timers made here will fire.
bool onEventLoopThread();

// The timers (timers.cpp): drops every timer still pending, and what holds them on the event loop.
void stopTimers();

} // namespace platform::nix
