#pragma once

// The Win32 tests' and benchmark's own view of the process table, through Toolhelp directly rather than through the
// backend they check or measure.
#include <windows.h>

#include <string>
#include <vector>

struct ProcessEntry {
	DWORD id = 0;
	DWORD parentId = 0;
	std::wstring name;
};

// Every process of a fresh snapshot; empty when none could be taken.
std::vector<ProcessEntry> processTable();
