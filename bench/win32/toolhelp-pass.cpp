#include "toolhelp-pass.hpp"

#include <tlhelp32.h>

#include <set>

static bool equalFolded(const wchar_t *name, const std::wstring &folded)
{
	size_t i = 0;
	for (; name[i] && i < folded.size(); i++) {
		const wchar_t c =
			name[i] >= L'A' && name[i] <= L'Z' ? static_cast<wchar_t>(name[i] - L'A' + L'a') : name[i];
		if (c != folded[i])
			return false;
	}
	return name[i] == L'\0' && i == folded.size();
}

bool minimalNameCheck(const std::wstring &foldedName)
{
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return false;
	PROCESSENTRY32W entry = {};
	entry.dwSize = sizeof(entry);
	bool found = false;
	for (BOOL read = Process32FirstW(snapshot, &entry); read && !found; read = Process32NextW(snapshot, &entry))
		found = equalFolded(entry.szExeFile, foldedName);
	CloseHandle(snapshot);
	return found;
}

// When the process was created, or 0 when it cannot be asked.
static ULONGLONG creationTime(DWORD id)
{
	HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
	if (!process)
		return 0;
	FILETIME created, exited, kernel, user;
	const BOOL known = GetProcessTimes(process, &created, &exited, &kernel, &user);
	CloseHandle(process);
	return known ? (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime : 0;
}

// Recorded parent ids can be stale: Wine soon gives an ended process's id to a new one, which then seems to be the
// parent of the old one's children. A child is never older than its parent, and no id is taken twice.
static void appendTree(const std::vector<ProcessEntry> &table, DWORD id, ULONGLONG created, std::set<DWORD> &seen,
		       std::vector<DWORD> &tree)
{
	seen.insert(id);
	for (const ProcessEntry &entry : table) {
		if (entry.parentId != id || seen.count(entry.id))
			continue;
		const ULONGLONG childCreated = creationTime(entry.id);
		if (childCreated != 0 && childCreated >= created)
			appendTree(table, entry.id, childCreated, seen, tree);
	}
	tree.push_back(id);
}

std::vector<DWORD> processTree(DWORD root)
{
	std::vector<DWORD> tree;
	std::set<DWORD> seen;
	const ULONGLONG created = creationTime(root);
	if (created == 0)
		return tree;
	appendTree(processTable(), root, created, seen, tree);
	return tree;
}
