/*
 * Holds an exclusive lock on the first byte of a file, taken without waiting; the open handle
 * carries it from tryLock to unlock.
 */
#include "launch/platform/file-lock.hpp"

#include <windows.h>

#include <string>

namespace fileLock {

namespace {

std::wstring wide(const std::string &text)
{
	// With an explicit size, the length counts no terminator; empty text gives 0 and so an empty
	// string.
	const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
	std::wstring result(static_cast<std::size_t>(length), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
	return result;
}

} // namespace

Attempt tryLock(const std::string &path)
{
	// Full sharing lets a second opener in, so a held lock shows at LockFileEx, not as a failed
	// open.
	const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
					FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
					FILE_ATTRIBUTE_NORMAL, nullptr);
	if (file == INVALID_HANDLE_VALUE)
		return {-1, false, static_cast<int>(GetLastError())};
	OVERLAPPED at = {};
	if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
		return {reinterpret_cast<std::intptr_t>(file), false, 0};
	// Read before CloseHandle, which may overwrite it.
	const DWORD error = GetLastError();
	CloseHandle(file);
	return {-1, error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING, static_cast<int>(error)};
}

void unlock(std::intptr_t handle)
{
	const HANDLE file = reinterpret_cast<HANDLE>(handle);
	OVERLAPPED at = {};
	// Must name the range locked: offset 0, length 1.
	UnlockFileEx(file, 0, 1, 0, &at);
	CloseHandle(file);
}

} // namespace fileLock
