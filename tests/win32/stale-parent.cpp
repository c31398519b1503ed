#include "stale-parent.hpp"
#include "helper-files.hpp"

static DWORD WINAPI idle(void *)
{
	return 0;
}

// A suspended thread holds its id until it is released.
static HANDLE holdId()
{
	return CreateThread(nullptr, 0, idle, nullptr, CREATE_SUSPENDED, nullptr);
}

static void releaseId(HANDLE thread)
{
	TerminateThread(thread, 0);
	WaitForSingleObject(thread, 5000);
	CloseHandle(thread);
}

static bool idInUse(DWORD id)
{
	HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
	if (!process)
		return false;
	CloseHandle(process);
	return true;
}

StaleParent::~StaleParent()
{
	release();
	if (orphan)
		endProcess(orphan.get());
}

void StaleParent::release()
{
	for (HANDLE thread : held)
		releaseId(thread);
	held.clear();
}

bool StaleParent::arrange(const std::string &spawner, std::string &why)
{
	constexpr int padding = 300;
	constexpr int drainLimit = 4000;
	std::vector<HANDLE> before, after;
	for (int i = 0; i < padding; i++) {
		before.push_back(holdId());
		after.push_back(holdId());
	}
	auto fail = [&](const char *reason) {
		why = reason;
		held.insert(held.end(), before.begin(), before.end());
		held.insert(held.end(), after.begin(), after.end());
		return false;
	};

	const std::string report = spawner.substr(0, spawner.find_last_of('/') + 1) + "sleeper.exe.where";
	DeleteFileW(widen(report).c_str());
	{
		OwnedHandle parent = startDirectly(spawner);
		if (!parent || !endsWithin(parent.get(), 10000))
			return fail("spawn-and-exit.exe did not start and end");
		endedParentId = GetProcessId(parent.get());
	}
	orphan = watch(static_cast<DWORD>(waitUntilUp(report, 10000)));
	if (!orphan)
		return fail("the child of spawn-and-exit.exe did not report");
	if (childIdsOf(endedParentId) != std::vector<DWORD>{GetProcessId(orphan.get())})
		return fail("the child of spawn-and-exit.exe does not name it as its parent");
	// Wine frees an ended process's id a little after its last handle is closed.
	for (int waited = 0; idInUse(endedParentId); waited += 20) {
		if (waited >= 5000)
			return fail("the ended parent's id stayed in use");
		Sleep(20);
	}

	// Freed ids behind the parent's keep at least 256 free while the list is drained up to it.
	for (HANDLE thread : before)
		releaseId(thread);
	before.clear();
	HANDLE taker = nullptr;
	for (int i = 0; i < drainLimit && !taker; i++) {
		HANDLE thread = holdId();
		if (!thread)
			break;
		if (GetThreadId(thread) == endedParentId)
			taker = thread;
		else
			held.push_back(thread);
	}
	if (!taker)
		return fail("no thread was given the ended parent's id");

	// Now the parent's id goes back in just behind a marker, with enough freed ids after both.
	HANDLE marker = holdId();
	const DWORD markerId = GetThreadId(marker);
	releaseId(marker);
	releaseId(taker);
	for (HANDLE thread : after)
		releaseId(thread);
	after.clear();
	for (int i = 0; i < drainLimit; i++) {
		HANDLE thread = holdId();
		if (!thread)
			break;
		held.push_back(thread);
		if (GetThreadId(thread) == markerId)
			return true;
	}
	return fail("the marker's id did not come back");
}
