/*
 * Copies each entry of a Toolhelp process snapshot into a ProcessEntry.
 */
#include "toolhelp-table.hpp"

#include <tlhelp32.h>

std::vector<ProcessEntry> processTable()
{
	std::vector<ProcessEntry> table;
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return table;
	PROCESSENTRY32W entry = {};
	// Process32FirstW fails unless dwSize holds the structure's size beforehand.
	entry.dwSize = sizeof(entry);
	for (BOOL read = Process32FirstW(snapshot, &entry); read; read = Process32NextW(snapshot, &entry))
		table.push_back({entry.th32ProcessID, entry.th32ParentProcessID, entry.szExeFile});
	CloseHandle(snapshot);
	return table;
}
