#include "process-probe.hpp"

#include <tlhelp32.h>

OwnedHandle::~OwnedHandle()
{
	if (*this)
		CloseHandle(value);
}

OwnedHandle::OwnedHandle(OwnedHandle &&other) noexcept : value(other.value)
{
	other.value = nullptr;
}

OwnedHandle &OwnedHandle::operator=(OwnedHandle &&other) noexcept
{
	if (this != &other) {
		if (*this)
			CloseHandle(value);
		value = other.value;
		other.value = nullptr;
	}
	return *this;
}

std::vector<ProcessEntry> processTable()
{
	std::vector<ProcessEntry> table;
	HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
	if (snapshot == INVALID_HANDLE_VALUE)
		return table;
	PROCESSENTRY32W entry = {};
	entry.dwSize = sizeof(entry);
	for (BOOL read = Process32FirstW(snapshot, &entry); read; read = Process32NextW(snapshot, &entry))
		table.push_back({entry.th32ProcessID, entry.th32ParentProcessID, narrow(entry.szExeFile)});
	CloseHandle(snapshot);
	return table;
}

std::vector<DWORD> childIdsOf(DWORD parentId)
{
	std::vector<DWORD> ids;
	for (const ProcessEntry &entry : processTable()) {
		if (entry.parentId == parentId)
			ids.push_back(entry.id);
	}
	return ids;
}

OwnedHandle startDirectly(const std::string &path)
{
	std::wstring commandLine = L"\"" + widen(path) + L"\"";
	STARTUPINFOW startup = {};
	startup.cb = sizeof(startup);
	PROCESS_INFORMATION created = {};
	if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
			    &created))
		return {};
	CloseHandle(created.hThread);
	return OwnedHandle(created.hProcess);
}

OwnedHandle watch(DWORD id)
{
	return OwnedHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
}

OwnedHandle watch(HANDLE process)
{
	HANDLE copy = nullptr;
	if (!DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
		return {};
	return OwnedHandle(copy);
}

bool endsWithin(HANDLE process, int ms)
{
	return WaitForSingleObject(process, static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

bool stillRunning(HANDLE process)
{
	return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

void endProcess(HANDLE process)
{
	if (stillRunning(process)) {
		TerminateProcess(process, 1);
		WaitForSingleObject(process, 5000);
	}
}

std::wstring widen(const std::string &utf8)
{
	const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
	std::wstring wide(static_cast<size_t>(size), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
	wide.pop_back();
	return wide;
}

std::string narrow(const std::wstring &wide)
{
	const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
	std::string utf8(static_cast<size_t>(size), '\0');
	WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), size, nullptr, nullptr);
	utf8.pop_back();
	return utf8;
}
