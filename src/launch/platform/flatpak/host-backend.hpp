#pragma once

#include "launch/platform/platform.hpp"

// The platform calls inside a Flatpak sandbox, where the user's programs live on the host: linux/backend.cpp hands
// each call here once usesHost() has said so. Programs start through the host's session helper, and everything asked
// of a process is asked of the host's /proc through it (host-listing.hpp). A handle names a host process by its id
// and start time.
//
// Every call answers at once, as the launcher and the closer expect, and waits for the helper a bounded time: a D-Bus
// call has a timeout of its own, a listing a deadline. One listing of the host serves every question until control
// returns to the event loop (what this backend starts meanwhile is added to it), so that a launch lists the host once
// however many programs it checks and starts. A look at the states is answered from the latest listing and file checks
// while they are recent, and they are asked again on the event loop.
namespace platform::flatpak {

// Decided once, at the first call.
bool usesHost();

namespace host {

bool listProcesses(std::vector<ProcessRecord> &records, bool everyUser);
void lookAtStates(const std::function<void()> &look);
bool askAhead(const std::vector<std::string> &files, std::function<void()> then);
bool anyProcessNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches);
bool commandLineOf(ProcessId id, std::vector<std::string> &words);
bool startsAsProcess(const std::string &fullPath);
StartResult startProcess(const std::string &file, const std::string &folder, const std::vector<std::string> &words,
			 const std::string &outputLog);
OpenResult openDocument(const std::string &file, const std::string &folder);
ProcessId processId(ProcessHandle handle);
bool idStillReserved(ProcessHandle handle);
std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle handle);
std::uint64_t startTime(ProcessHandle handle);
std::string executablePath(ProcessHandle handle);
bool ownedByThisUser(ProcessHandle handle);
ProcessHandle openProcess(ProcessId id);
std::optional<ExitStatus> exitStatus(ProcessHandle handle);
Termination terminate(ProcessHandle handle, Request request);
void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout);
void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit);
ProcessId ownProcessId();
std::string bootId();
ProcessId sessionId(ProcessHandle handle);
bool fileExists(const std::string &fullPath);
void closeHandle(ProcessHandle handle);
int lastError();
void shutdown();

} // namespace host

} // namespace platform::flatpak
