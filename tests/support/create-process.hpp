#pragma once

// How the Win32 tests, their helper programs and the benchmark start a program themselves, as a user would, not
// through the backend under test.
#include <windows.h>

#include <string>

// CreateProcessW of the program by its quoted path, then the arguments, in the caller's folder; the process handle
// (its thread's is closed), or null on failure.
HANDLE startProgram(const std::wstring &path, const std::wstring &arguments = {});
