#pragma once

#include "proc-stat.hpp"

#include <functional>
#include <string>
#include <vector>

// The test's own view of /proc, written apart from the backend so that the backend is checked against it.

// Running, neither a zombie nor gone.
bool isAlive(pid_t pid);
bool isZombie(pid_t pid);
bool isGone(pid_t pid);
// argv[0] of a live process; empty for zombies and gone processes.
std::string firstArgument(pid_t pid);
// Whether SIGTERM is pending for the process (sent and not yet taken).
bool termPending(pid_t pid);
// Whether the process blocks SIGTERM (the tree helper is ready once all its levels do).
bool blocksTerm(pid_t pid);

std::vector<pid_t> childrenOf(pid_t parent);
std::vector<pid_t> sessionMembers(pid_t session);
// Live processes whose argv[0] is path.
std::vector<pid_t> processesStartedAs(const std::string &path);

int openDescriptorCount();
long residentKilobytes();
int zombieChildren();

// A name no other process on the machine bears, so that concurrent test runs never see each other's programs.
std::string uniqueName(const std::string &base);

// Polls until the condition holds, running the Qt event loop between polls when there is one; false at the deadline,
// which only catches a hang: a loaded machine may be slow to start or end a process.
bool waitFor(const std::function<bool()> &condition, int milliseconds = 60000);
// The same without running the event loop, so that the reaper's notifiers stay quiet.
bool pollFor(const std::function<bool()> &condition, int milliseconds = 60000);
// Runs the event loop (when there is one) for the whole time, to show that something does not happen.
void runEventsFor(int milliseconds);

// Starts a program directly, as a process the plug-in did not start, in a process group of its own (so that killing
// it reaches all it forked) unless it is to lead a new session itself, and returns once it runs under its name; the
// test must end and reap it.
pid_t startStranger(const std::vector<std::string> &argv, const std::string &folder = {}, bool ownGroup = true);
// SIGKILL a process the test started itself and everything in its process group, and reap it.
void killStranger(pid_t pid);
