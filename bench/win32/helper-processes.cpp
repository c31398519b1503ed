/*
 * Waits for helper processes to appear or end, and keeps a set of sleepers alive for as long as
 * their object lives.
 */
#include "helper-processes.hpp"
#include "toolhelp-pass.hpp"

bool waitForTree(DWORD root, size_t size)
{
	const ULONGLONG deadline = GetTickCount64() + helperLimitMs;
	while (processTree(root).size() < size) {
		if (GetTickCount64() >= deadline)
			return false;
		Sleep(1);
	}
	return true;
}

std::vector<HANDLE> openForWaiting(const std::vector<DWORD> &ids)
{
	std::vector<HANDLE> handles;
	for (DWORD id : ids) {
		// A process that cannot be opened is left out, so callers compare counts to notice it.
		// waitUntilEnded needs the terminate right for stragglers.
		if (HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id))
			handles.push_back(handle);
	}
	return handles;
}

bool waitUntilEnded(std::vector<HANDLE> &handles)
{
	const ULONGLONG deadline = GetTickCount64() + helperLimitMs;
	bool ended = true;
	for (HANDLE handle : handles) {
		const ULONGLONG now = GetTickCount64();
		// The handles share one deadline: if the first takes 15000 ms, 5000 remain for the others.
		// At 0 the wait still sees a process that has already ended.
		const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
		if (WaitForSingleObject(handle, left) != WAIT_OBJECT_0) {
			ended = false;
			TerminateProcess(handle, 1);
			WaitForSingleObject(handle, 1000);
		}
		CloseHandle(handle);
	}
	handles.clear();
	return ended;
}

Sleepers::Sleepers(const std::wstring &path, int count)
{
	for (int i = 0; i < count; i++) {
		HANDLE handle = startProgram(path);
		if (!handle) {
			started_ = false;
			return;
		}
		handles_.push_back(handle);
	}
}

Sleepers::~Sleepers()
{
	// Terminating all before waiting lets them end side by side.
	for (HANDLE handle : handles_)
		TerminateProcess(handle, 0);
	waitUntilEnded(handles_);
}
