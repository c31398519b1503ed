#pragma once

#include "create-process.hpp"

#include <windows.h>

#include <string>
#include <vector>

// How long a helper may take to start or to end under Wine before the benchmark gives up on it.
constexpr DWORD helperLimitMs = 20000;

// Waits until the process has its whole tree of size processes; false at the limit.
bool waitForTree(DWORD root, size_t size);

// Handles that only wait: opened before a termination, so that the end of each process can be seen afterwards.
std::vector<HANDLE> openForWaiting(const std::vector<DWORD> &ids);

// Waits until every process has ended and closes the handles; false at the limit, and then terminates what is left.
bool waitUntilEnded(std::vector<HANDLE> &handles);

// Sleeping helpers that make the machine busier, ended when this goes.
class Sleepers {
public:
	Sleepers(const std::wstring &path, int count);
	~Sleepers();
	Sleepers(const Sleepers &) = delete;
	Sleepers &operator=(const Sleepers &) = delete;

	bool started() const { return started_; }

private:
	std::vector<HANDLE> handles_;
	bool started_ = true;
};
