#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The only operating-system operations that launching and closing need. windows/backend.cpp and
// linux/backend.cpp implement them with plain calls; the launcher and the closer hold every decision.
namespace platform {

// A Win32 HANDLE on Windows; on Linux an owned pidfd wrapped by the backend.
using ProcessHandle = void *;
using ProcessId = std::uint32_t;
// How a process ended: its exit code (Windows: the whole unsigned 32-bit code), or on Linux 128 plus the signal that
// ended it; unknownExit where the system does not tell it.
using ExitStatus = std::int64_t;
constexpr ExitStatus unknownExit = -1;

// Null and all-ones (INVALID_HANDLE_VALUE) never name a process.
bool isValidHandle(ProcessHandle handle);

struct ProcessRecord {
	ProcessId id = 0;
	ProcessId parentId = 0;
	// The session the process belongs to where the system keeps one that outlives its leader (Linux); 0 elsewhere.
	ProcessId sessionId = 0;
	// When it started, in startTime's units, where the listing tells it (Linux); 0 elsewhere.
	std::uint64_t started = 0;
};

// A fresh list of the processes in the system's order, the user's own only where several users share the system
// (Linux: by real user id); false when no snapshot could be taken.
bool listProcesses(std::vector<ProcessRecord> &records);
// The same of every user's processes, for a walk that asks ownedByThisUser of the few it takes: reading whose each
// process is costs as much again as listing it (Linux). Elsewhere the same as listProcesses.
bool listEveryUsersProcesses(std::vector<ProcessRecord> &records);

// Whether some running process has an image file name (UTF-8, no folder) for which matches is true, of the user's own
// processes where listProcesses keeps to them; false also when no snapshot could be taken. A backend may ask matches
// about several names of one process, and checks a name it accepts before it answers true: the last name accepted is
// then the one found.
bool anyProcessNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches);

// Runs look, a look at the states, whose questions about running processes and files an answer of a moment ago serves
// as well as a fresh one: the Flatpak host path then answers from its latest listing and file checks while they are
// recent and asks again on the event loop, so that a look shown every second does not wait for the host. Elsewhere it
// just runs.
void lookAtStates(const std::function<void()> &look);
// Gets ahead, without waiting, what a launch of those files is about to ask of the system, and calls then on the event
// loop once it has come (or could not be had), when a look run by lookAtStates finds it recent: the Flatpak host path
// begins a listing of the host's processes and a check of the files, and returns true. Elsewhere, where every answer
// is at hand, it returns false and never calls then.
bool askAhead(const std::vector<std::string> &files, std::function<void()> then);

// The words of the process's command line, its program first (Linux: /proc/PID/cmdline; Windows: the command line
// NtQueryInformationProcess reports, split as CommandLineToArgvW splits it); false when it cannot be read.
bool commandLineOf(ProcessId id, std::vector<std::string> &words);

// The words an entry's argument text becomes in the started process's command line, after its program.
std::vector<std::string> argumentWords(const std::string &arguments);

// Whether the file is started as a process; every other file is opened with the desktop's default application.
bool startsAsProcess(const std::string &fullPath, const std::string &executable);

// The file dialog's filter for picking a program: one that shows every file a loadout can hold.
const char *programFileFilter();

// The path by which the programs started find a file that a file dialog chose: inside a Flatpak sandbox the host's
// (flatpak/chosen-path.hpp), empty when the host knows the file by no path the sandbox can tell; elsewhere the path
// itself.
std::string hostPathOf(const std::string &chosen);
// Inside a Flatpak sandbox, whether the host, where the programs start, has a file at the path: the sandbox's own
// folders may lack it. Elsewhere false, since the window's own look at the file is the system's.
bool hostHasFile(const std::string &fullPath);

// Whether a program can be asked to start minimised or hidden (Windows); elsewhere the window hides both flags.
bool canStartMinimized();

struct StartResult {
	ProcessHandle handle = nullptr; // valid on success
	int error = 0;                  // the system's error number on failure
};

// Starts the file as a new process with folder as its working directory, minimised on request, with the entry's
// argument text (program-arguments.hpp says how each system hands it over). Linux: its standard output and error are
// appended to outputLog unless that is empty, and hidden means nothing. Windows leaves a console program its console;
// hidden, it starts one without a console window, its output appended to outputLog, and a GUI program with its window
// hidden.
StartResult startProcess(const std::string &fullPath, const std::string &folder, bool minimized, bool hidden,
			 const std::string &arguments, const std::string &outputLog);

struct OpenResult {
	bool opened = false;
	int code = 0; // the opener's result: the shell's value on Windows, an error number on Linux
	// Linux: the desktop's opener, started and still deciding; its exit status is the outcome (0: opened).
	ProcessHandle opener = nullptr;
};

// Opens the file with the desktop's default application, in folder.
OpenResult openDocument(const std::string &fullPath, const std::string &folder);

// 0 when the id cannot be had; lastError() then tells why.
ProcessId processId(ProcessHandle handle);

// Whether no other process can be given this process's id yet (Windows: while a handle is open; Linux: until the
// ended process has been reaped). Once false, a recorded parent id equal to it may name a stranger.
bool idStillReserved(ProcessHandle handle);

// For a process whose id is no longer reserved: the members of the session it led as they were just before the id was
// freed, the only ones whose origin is certain (Linux, for programs this backend started); empty elsewhere.
std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle handle);

// When the process started, in the system's own units; 0 when unknown.
std::uint64_t startTime(ProcessHandle handle);

// The file the process runs as the system reports it now (Linux: /proc/PID/exe, which for a "#!" script names its
// interpreter; Windows: QueryFullProcessImageNameW); empty once it has ended or when the system does not tell it.
std::string executablePath(ProcessHandle handle);

// Whether the process belongs to the user the plug-in runs as (Linux: by real user id). Windows: true; OpenProcess
// grants the rights to end another user's process to administrators only, and that check is the system's.
bool ownedByThisUser(ProcessHandle handle);

// A handle that may terminate the process, or null (no log; lastError() tells why).
ProcessHandle openProcess(ProcessId id);

// Nothing while the process runs; once it has ended, its exit status, unknownExit where the system does not tell it
// (Linux: a process this backend did not start).
std::optional<ExitStatus> exitStatus(ProcessHandle handle);

// How a process is told to end: asked, which it may catch or ignore (SIGTERM), or forced (SIGKILL). Windows has only
// TerminateProcess, which no process can resist, for both.
enum class Request { ask, force };
enum class Termination {
	failed,   // lastError() tells why
	ended,    // the system ended it at once
	underway, // it was told to and may still be running
};
Termination terminate(ProcessHandle handle, Request request);

// Blocks until one of the processes has ended or the timeout has passed, without an event loop; it may return
// earlier (a signal), so callers look again.
void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout);

// Calls onExit once, on the event loop, after the process has ended, with its exit status as exitStatus tells it. The
// watch does not hold the handle, which may be closed first; watches still waiting end with shutdown.
void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit);

// The process the plug-in runs in.
ProcessId ownProcessId();

// What tells one boot of the system from the next where start times count from boot (Linux's boot id); empty
// elsewhere.
std::string bootId();

// The session the process belongs to (Linux); 0 elsewhere or when it has gone.
ProcessId sessionId(ProcessHandle handle);

// Whether something exists at the path, asked of the system now.
bool fileExists(const std::string &fullPath);

// Words for the error numbers of startProcess and openDocument that the system gives a common cause (the file is
// missing, access is denied, no application opens the file); null for the others.
const char *errorReason(int error);

// A TCP connection to 127.0.0.1 at a port, begun without waiting and looked at without waiting, for a ready check on
// the event loop. Once the look has answered accepted or refused the probe is over; end it either way.
using PortProbe = std::intptr_t;
enum class PortAnswer { pending, accepted, refused };
PortProbe beginPortProbe(std::uint16_t port);
PortAnswer lookAtPortProbe(PortProbe probe);
void endPortProbe(PortProbe probe);

void closeHandle(ProcessHandle handle);
int lastError();

// Releases what the backend keeps on the host's event loop; called when the module unloads.
void shutdown();

} // namespace platform
