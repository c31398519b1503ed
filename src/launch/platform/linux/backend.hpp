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

class QSocketNotifier;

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

// What is known of one process, shared by its handles and the reaper's watch. It holds the process's only pidfd, so
// that a running program costs one descriptor; the descriptor is closed as soon as the process is seen ended, so that
// an ended one costs none, or else with the last holder.
struct ProcessState {
	ProcessState() = default;
	ProcessState(const ProcessState &) = delete;
	ProcessState &operator=(const ProcessState &) = delete;
	~ProcessState();

	pid_t pid = 0;
	int pidfd = -1;
	// A child this backend started, which only the reaper collects; false for a process opened by id.
	bool ours = false;
	// For programs: the members of the session it led are listed before it is reaped.
	bool keepSession = false;
	// Seen ended: its status is known and its pidfd closed.
	bool exited = false;
	// Its id is free: ours once the reaper has collected it (a moment after it exited), another's once it ended.
	bool reaped = false;
	// The exit code, or 128 plus the signal that ended it; unknownExit for another's process or when someone else
	// in the host collected it.
	ExitStatus status = unknownExit;
	// For programs: the members of the session it led, listed after it ended and before it was reaped, while its
	// id, and so the session's, could be nobody else's.
	std::vector<ProcessRecord> session;
	// Called on the event loop once the process has ended.
	std::vector<std::function<void(ExitStatus status)>> onExit;
	// The reaper's notifier on pidfd while it is watched on an event loop.
	QSocketNotifier *notifier = nullptr;
};

// What a Linux process handle is: a pidfd, so that signals can never reach a process that reused the id.
struct Process {
	pid_t pid = 0;
	std::uint64_t started = 0;
	std::shared_ptr<ProcessState> state;
};

// Whether the process has exited, reaped or not.
bool hasEnded(const ProcessState &state);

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

// Id, parent and session of every process of this process's real user (of every user's without ownOnly), in /proc's
// order; false when /proc cannot be read.
bool readAllStats(std::vector<ProcessRecord> &records, bool ownOnly = true);

// Whether a command line, given by its first words (one to three), runs under a name for which matches
// is true: the file name of its argv[0], or of its argv[1] or argv[2] when that is a "#!" script that the words run
// (the kernel runs its interpreter with the line's argument, if any, then the script). scriptAt gives the path at
// which the file an argument names can be read, empty where it cannot.
bool commandNamed(ProcessId id, const std::string_view *words, size_t count,
		  const std::function<bool(ProcessId id, std::string_view name)> &matches,
		  const std::function<std::string(std::string_view argument)> &scriptAt);

// Whether a process of this process's real user runs under a name for which matches is true: the file name of its
// argv[0], or of its argv[1] when that is a file starting with "#!" (a script started by its interpreter line).
// Zombies run nothing.
bool anyCommandNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches);

// The reaper (reaper.cpp).

// Collects the exit status of a child this backend started (the state's pid and pidfd), so that it never stays a
// zombie, and closes its pidfd once it has ended.
void reapWhenExited(const std::shared_ptr<ProcessState> &child);

// Calls onExit, on the event loop, once the process has ended: a child's status as the reaper collects it,
// unknownExit for another process (one this backend did not start, or whose id was opened).
void notifyOnExit(const Process &process, std::function<void(ExitStatus status)> onExit);

// Reaps every watched child that has exited; works without an event loop, so every backend entry point calls it.
void reapExited();
// Notes the end of that one process if it has ended, for the calls made per process: the look costs the same however
// many are watched; a child that has ended is collected at once, with every other that has ended by then.
void reapIfExited(ProcessState &state);

// Drops every notifier the reaper keeps; children not yet reaped are left to the host, their pidfds to their handles.
void stopReaping();

// Whether this thread runs Qt's event loop, so that notifiers and timers made here will fire.
bool onEventLoopThread();

// The timers (timers.cpp): drops every timer still pending, and what holds them on the event loop.
void stopTimers();

} // namespace platform::nix
