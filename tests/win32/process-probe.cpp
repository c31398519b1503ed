/*
 * Finds, starts, watches and ends processes for the tests, and counts the handles the test process
 * itself holds. Functions that open a process return an OwnedHandle, which closes it once; those
 * that wait or terminate borrow a bare HANDLE and leave it open. A process handle becomes signaled
 * when its process ends, so a wait on it tells whether the process still runs.
 */
#include "process-probe.hpp"
#include "create-process.hpp"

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
	// Without this check, moving an object onto itself would close its handle and lose it.
	if (this != &other) {
		if (*this)
			CloseHandle(value);
		value = other.value;
		other.value = nullptr;
	}
	return *this;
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
	return OwnedHandle(startProgram(widen(path)));
}

OwnedHandle watch(DWORD id)
{
	// The rights cover what the tests do with the handle: wait on it, terminate the process and
	// ask for its id.
	return OwnedHandle(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
}

OwnedHandle watch(HANDLE process)
{
	HANDLE copy = nullptr;
	// The copy stays usable after the owner of the original closes it, so a test can still wait
	// for the process then.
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
		// TerminateProcess only begins the end; waiting lets the process go before the caller
		// moves on, for at most five seconds.
		WaitForSingleObject(process, 5000);
	}
}

std::wstring widen(const std::string &utf8)
{
	// A length of -1 makes the count include the terminating null: "ab" gives 3, and pop_back
	// leaves the two letters.
	const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
	std::wstring wide(static_cast<size_t>(size), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), size);
	wide.pop_back();
	return wide;
}

namespace {

// The system handle table's layout (information class 16), which the SDK headers do not declare.
struct SystemHandleEntry {
	ULONG ownerId;
	BYTE objectType;
	BYTE flags;
	USHORT value;
	PVOID object;
	ACCESS_MASK access;
};

struct SystemHandleTable {
	ULONG count;
	// Declared with one element, but count entries follow one another in the buffer.
	SystemHandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI *)(ULONG informationClass, PVOID buffer, ULONG size, PULONG needed);

} // namespace

// GetProcessHandleCount answers 0 under Wine; the system's table of all handles is kept there too.
size_t ownHandleCount()
{
	const auto query = reinterpret_cast<QuerySystemInformation>(reinterpret_cast<void (*)()>(
		GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
	if (!query)
		return 0;
	constexpr ULONG handleInformation = 16;
	constexpr LONG lengthMismatch = static_cast<LONG>(0xC0000004);
	std::vector<unsigned char> buffer(1 << 16);
	LONG status;
	// The size needed is not known beforehand and can grow between calls, so the buffer doubles
	// from 64 KiB until the table fits.
	while ((status = query(handleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr)) ==
	       lengthMismatch)
		buffer.resize(buffer.size() * 2);
	if (status != 0)
		return 0;
	const auto *table = reinterpret_cast<const SystemHandleTable *>(buffer.data());
	size_t own = 0;
	for (ULONG i = 0; i < table->count; i++) {
		if (table->entries[i].ownerId == GetCurrentProcessId())
			own++;
	}
	return own;
}

bool pumpMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
	const auto end = std::chrono::steady_clock::now() + timeout;
	while (!done() && std::chrono::steady_clock::now() < end) {
		// Wakes for a message or after 10 ms, so a condition that no message announces is noticed
		// too.
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
		MSG message;
		while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageW(&message);
	}
	// Asked once more, so that what the last messages brought about still counts after the time is
	// up.
	return done();
}
