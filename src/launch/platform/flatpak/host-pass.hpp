#pragma once

#include "launch/platform/flatpak/host-command-client.hpp"
#include "launch/platform/flatpak/host-file-kinds.hpp"
#include "launch/platform/flatpak/host-listing.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the host path asks the host, through the one connection to its session helper: the processes, in one listing
// that serves every question until control returns to the event loop (a pass), and what kind of file a path names.
// Every call waits a bounded time and never runs the event loop.
namespace platform::flatpak::pass {

// How long one call to the helper may take, and one host command's whole output.
constexpr int callTimeoutMs = 5000;
constexpr std::chrono::milliseconds outputDeadline{10000};

HostCommandClient &helper();

// A fresh listing of every host process, without executables, or of those named only, with them; nothing when the host
// could not be listed in time.
std::optional<HostListing> listHost(const std::vector<ProcessId> &only = {});

// This pass's listing of every process, taken now when there is none; null when the host could not be listed. While
// look runs (whileLooking), the latest listing serves instead when no fresh one was taken in this pass and it is
// recent.
const HostListing *current();
// Runs look with the latest listing taken within recentEnough as current()'s, the kinds of files asked within it as
// fileKind()'s, and the processes one() read within it that the host had as one()'s; what look read of them is asked
// again on the event loop, so that looks shown every second find it recent and never wait for the host. Without a
// recent answer, look asks as any pass does.
void whileLooking(const std::function<void()> &look);
constexpr std::chrono::milliseconds recentEnough{2000};
// Starts a listing of every process on the event loop unless one is under way, and returns at once; when a complete
// one comes it is the latest, and is handed to the listener with its number. A listing that failed or came incomplete
// is dropped.
void listInBackground();
// Begins a listing of every process (after the one under way, which may show what has ended since) and a check of the
// kinds of those files on the event loop, and calls then on the event loop once both have come or failed, or once no
// output could be waited for any longer; what came is the latest, which whileLooking answers from while it is recent.
// Never called after shutdown.
void askAhead(const std::vector<std::string> &files, std::function<void()> then);
void hearListings(std::function<void(const HostListing &listing, std::uint64_t number)> listener);
// The number of the latest listing begun on the event loop: what one of a higher number shows is the host after now.
std::uint64_t listingsBegun();
// Makes a fresh listing this pass's.
void keep(HostListing listing);
// Adds a process just started to this pass's listing and to the latest, where there are: they show what this backend
// did.
void add(const HostProcess &process);
// The process of that id with its executable as this pass sees it, null when the host has none: from one listing of
// that id and the others named, which the pass keeps, so that questions about the processes one holds handles on
// never cost a listing of every process.
const HostProcess *one(ProcessId id, const std::vector<ProcessId> &others);

using flatpak::FileKind;
// As the host sees the path: a regular file that may be run, something else, or nothing; asked once per pass.
FileKind fileKind(const std::string &path);

const HostProcess *find(const HostListing &listing, ProcessId id);
// No command line (a zombie, a kernel thread) and no executable, where asked: it runs nothing.
bool runsNothing(const HostProcess &process);

// Ends the pass and drops the connection.
void shutdown();

} // namespace platform::flatpak::pass
