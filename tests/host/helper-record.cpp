/*
 * Reads back what the helper programs wrote to the record file and asks Linux's /proc how their
 * processes stand. Nothing is cached: starts() and terms() parse the whole file again on each
 * call, so the waiting methods notice new lines simply by counting again. The process questions
 * read one field of /proc/PID/status, and take an empty answer as a process that is gone.
 */
#include "helper-record.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <signal.h>

template <typename Condition>
static bool waitFor(int deadlineMs, Condition condition)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
	for (;;) {
		// Tested before the clock, so a deadline of 0 still gets one try and the last sleep is
		// followed by another.
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

std::vector<std::string> HelperRecord::lines(const std::string &kind) const
{
	std::vector<std::string> result;
	std::ifstream in(file);
	std::string line;
	while (std::getline(in, line)) {
		// The space is part of the match: kind "start" takes "start chat 0" but not "started
		// chat".
		if (line.compare(0, kind.size() + 1, kind + " ") == 0)
			result.push_back(line.substr(kind.size() + 1));
	}
	return result;
}

std::vector<HelperStart> HelperRecord::starts() const
{
	std::vector<HelperStart> result;
	for (const std::string &line : lines("start")) {
		std::istringstream fields(line);
		HelperStart start;
		fields >> start.name >> start.level >> start.pid >> start.parent >> start.session;
		result.push_back(start);
	}
	return result;
}

std::vector<HelperTerm> HelperRecord::terms() const
{
	std::vector<HelperTerm> result;
	for (const std::string &line : lines("term")) {
		std::istringstream fields(line);
		HelperTerm term;
		fields >> term.name >> term.level >> term.pid >> term.verdict;
		result.push_back(term);
	}
	return result;
}

bool HelperRecord::waitForStarts(size_t count, int deadlineMs) const
{
	return waitFor(deadlineMs, [&] { return starts().size() >= count; });
}

bool HelperRecord::waitForTerms(size_t count, int deadlineMs) const
{
	return waitFor(deadlineMs, [&] { return terms().size() >= count; });
}

static std::string statusField(pid_t pid, const std::string &field)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, field.size() + 1, field + ":") == 0)
			return line.substr(field.size() + 1);
	}
	return std::string();
}

bool processRunning(pid_t pid)
{
	const std::string state = statusField(pid, "State");
	const size_t letter = state.find_first_not_of(" \t");
	return letter != std::string::npos && state[letter] != 'Z' && state[letter] != 'X';
}

bool waitUntilEnded(pid_t pid, int deadlineMs)
{
	return waitFor(deadlineMs, [pid] { return !processRunning(pid); });
}

bool termPending(pid_t pid)
{
	const std::string mask = statusField(pid, "ShdPnd");
	// stoull would throw on an empty string.
	if (mask.empty())
		return false;
	// Signal n is bit n - 1 of the hexadecimal mask: SIGTERM, 15, pending alone gives 4000, which
	// shifted right by 14 is 1.
	return (std::stoull(mask, nullptr, 16) >> (SIGTERM - 1)) & 1;
}
