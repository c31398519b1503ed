#pragma once

// The tests' own view of processes, through Win32 directly rather than through the backend under test.
#include "toolhelp-table.hpp"

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A handle the test owns, closed when it goes.
class OwnedHandle {
public:
	OwnedHandle() = default;
	explicit OwnedHandle(HANDLE handle) : value(handle) {}
	~OwnedHandle();
	OwnedHandle(OwnedHandle &&other) noexcept;
	OwnedHandle &operator=(OwnedHandle &&other) noexcept;
	OwnedHandle(const OwnedHandle &) = delete;
	OwnedHandle &operator=(const OwnedHandle &) = delete;

	HANDLE get() const { return value; }
	explicit operator bool() const { return value != nullptr && value != INVALID_HANDLE_VALUE; }

private:
	HANDLE value = nullptr;
};

std::vector<DWORD> childIdsOf(DWORD parentId);

// Starts a program as the user would, not through the code under test.
OwnedHandle startDirectly(const std::string &path);
// A handle of the test's own for watching and, when a test fails, ending the process.
OwnedHandle watch(DWORD id);
OwnedHandle watch(HANDLE process);

bool endsWithin(HANDLE process, int ms);
bool stillRunning(HANDLE process);
void endProcess(HANDLE process);

// How many handles this process holds, as the system's handle table lists them; 0 when it cannot be read.
size_t ownHandleCount();

std::wstring widen(const std::string &utf8);

// Runs this thread's message loop, where timers fire and exit watches report and give their handles back, until done
// holds or the time is up; whether done holds.
bool pumpMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout);
