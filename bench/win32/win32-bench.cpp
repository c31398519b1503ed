// The Win32 backend under Wine: isProcessRunning against a bare Toolhelp pass, and closeLaunchedPrograms of one
// registered tree against a Toolhelp pass plus a bare termination per process. Each repetition times the figure and
// its baseline one after the other, in turns; the medians go, in Google Benchmark's JSON form, to the file named by
// argv[1].
// Wine's absolute speed says nothing about Windows: only the ratios count.
#include "helper-processes.hpp"
#include "timing.hpp"
#include "toolhelp-pass.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <util/base.h>

#include <cstdio>
#include <string>

static const char absentName[] = "qmb-absent.exe";
static const wchar_t absentWide[] = L"qmb-absent.exe";
static const char sleeperName[] = "qmb-sleeper.exe";
static const char treeName[] = "qmb-tree.exe";
static const char treeLoadout[] = "tree";

constexpr int extraProcesses[] = {0, 50, 200};
constexpr int checkRepeats = 101;
constexpr int treeSizes[] = {1, 10, 50};
constexpr int closeRepeats = 7;
constexpr int scaleSize = 100;
static const char scaleLoadout[] = "scale";

// The stand-in's handler prints every line; OBS's would format it and write it to the log file.
static void formatOnly(int, const char *format, va_list args, void *)
{
	char text[4096];
	std::vsnprintf(text, sizeof(text), format, args);
}

static std::string toUtf8(const std::wstring &text)
{
	const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
	std::string utf8(static_cast<size_t>(size > 0 ? size : 1), '\0');
	WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, utf8.data(), size, nullptr, nullptr);
	utf8.pop_back();
	return utf8;
}

static std::wstring ownFolder()
{
	wchar_t module[MAX_PATH];
	const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
	std::wstring path(module, length);
	return path.substr(0, path.find_last_of(L"\\/"));
}

// The two ways of timing one check; neither may find the name that nothing bears.
static double timedCheck(bool measured)
{
	const double start = now();
	const bool found = measured ? isProcessRunning(absentName) : minimalNameCheck(absentWide);
	const double elapsed = now() - start;
	return found ? -1 : elapsed;
}

// Each repetition times the figure and its baseline one after the other, which of them goes first in turn; the medians
// go into the result, or an error when a way failed.
template <typename Way>
static void sideBySide(Result &result, int repetitions, Way way)
{
	std::vector<double> measuredTimes, baselineTimes;
	for (int i = 0; i < repetitions && result.error.empty(); i++) {
		const bool measuredFirst = i % 2 == 0;
		const double first = way(measuredFirst);
		const double second = way(!measuredFirst);
		if (first < 0 || second < 0)
			result.error = "a way failed, or left processes behind";
		measuredTimes.push_back(measuredFirst ? first : second);
		baselineTimes.push_back(measuredFirst ? second : first);
	}
	result.nanoseconds = median(measuredTimes) * 1e9;
	result.baselineNanoseconds = median(baselineTimes) * 1e9;
}

static Result runningCheck(const std::wstring &folder, int extra)
{
	Result result("wine-running-check/P+" + std::to_string(extra));
	Sleepers sleepers(folder + L"\\qmb-sleeper.exe", extra);
	if (!sleepers.started())
		result.error = "could not start the extra sleeping processes";
	else if (extra > 0 && (!isProcessRunning(sleeperName) || !minimalNameCheck(L"qmb-sleeper.exe")))
		result.error = "a check does not see the sleeping helpers";
	if (result.error.empty())
		sideBySide(result, checkRepeats, timedCheck);
	result.processes = static_cast<double>(processTable().size());
	return result;
}

// Starts the tree through the launcher, or bare; its processes deepest first, or empty when it did not grow whole.
static std::vector<DWORD> startTree(const std::wstring &folder, int size, bool throughLauncher)
{
	SetEnvironmentVariableW(L"BENCH_TREE_PROCESSES", std::to_wstring(size).c_str());
	DWORD root = 0;
	if (throughLauncher) {
		if (launchLoadout(treeLoadout) && registry().launchedProcesses.size() == 1)
			root = GetProcessId(registry().launchedProcesses.front());
	} else if (HANDLE handle = startProgram(folder + L"\\qmb-tree.exe")) {
		root = GetProcessId(handle);
		CloseHandle(handle);
	}
	if (root == 0 || !waitForTree(root, static_cast<size_t>(size)))
		return {};
	return processTree(root);
}

static void bareClose(const std::vector<DWORD> &tree)
{
	for (DWORD id : tree) {
		minimalNameCheck(absentWide);
		if (HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
			TerminateProcess(handle, 0);
			CloseHandle(handle);
		}
	}
}

// One timed close; negative when the tree did not start whole or did not end whole.
static double timeClose(const std::wstring &folder, int size, bool throughLauncher)
{
	const std::vector<DWORD> tree = startTree(folder, size, throughLauncher);
	std::vector<HANDLE> waiting = openForWaiting(tree);
	const double start = now();
	if (throughLauncher)
		closeLaunchedPrograms();
	else
		bareClose(tree);
	const double elapsed = now() - start;
	closeLaunchedPrograms();
	const size_t opened = waiting.size();
	const bool ended = waitUntilEnded(waiting);
	if (tree.size() == static_cast<size_t>(size) && opened == tree.size() && ended)
		return elapsed;
	std::fprintf(stderr, "close of a tree of %d %s: %zu processes found, %zu opened, %s\n", size,
		     throughLauncher ? "by the closer" : "bare", tree.size(), opened,
		     ended ? "all ended" : "not all ended within the limit");
	return -1;
}

static Result closeTree(const std::wstring &folder, int size)
{
	Result result("wine-close/M=" + std::to_string(size));
	sideBySide(result, closeRepeats,
		   [&folder, size](bool throughLauncher) { return timeClose(folder, size, throughLauncher); });
	return result;
}

// The exit watches post to a window of this thread: what the host's message loop does between two clicks.
static void pumpMessages(DWORD milliseconds)
{
	const ULONGLONG until = GetTickCount64() + milliseconds;
	do {
		MSG message;
		while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
			TranslateMessage(&message);
			DispatchMessageW(&message);
		}
		Sleep(1);
	} while (GetTickCount64() < until);
}

// Wine answers GetProcessHandleCount with 0: the system's table of handles tells the process's own.
static double handleCount()
{
	using Query = LONG(NTAPI *)(ULONG, PVOID, ULONG, PULONG);
	const auto query = reinterpret_cast<Query>(
		reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
	struct Entry {
		ULONG ownerId;
		BYTE type;
		BYTE flags;
		USHORT value;
		PVOID object;
		ACCESS_MASK access;
	};
	constexpr ULONG systemHandleInformation = 16;
	std::vector<BYTE> buffer(1 << 20);
	ULONG needed = 0;
	LONG status;
	while ((status = query(systemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
	       static_cast<LONG>(0xC0000004))
		buffer.resize(buffer.size() * 2);
	if (status != 0)
		return -1;
	const ULONG count = *reinterpret_cast<ULONG *>(buffer.data());
	const auto *entries = reinterpret_cast<const Entry *>(buffer.data() + sizeof(ULONG_PTR));
	double own = 0;
	for (ULONG i = 0; i < count; i++)
		own += entries[i].ownerId == GetCurrentProcessId();
	return own;
}

// The handles the registry holds for scaleSize programs while they run, once they have ended by themselves (ended
// from outside, as a user closes a program) and after "Quit Apps" forgot them.
static Result handlesHeld(const std::wstring &folder)
{
	Result result("wine-handles/N=" + std::to_string(scaleSize));
	Loadout loadout{scaleLoadout, {}};
	for (int i = 0; i < scaleSize; i++) {
		ProgramEntry entry{toUtf8(folder), sleeperName, false};
		entry.arguments = std::to_string(i);
		loadout.programs.push_back(entry);
	}
	Config::instance().loadouts.push_back(loadout);
	// The programs started and ended once first, so that what the watches allocate once and keep (their window, the
	// system's wait threads, each of which waits on at most 63 handles) is not counted.
	launchLoadout(scaleLoadout);
	closeLaunchedPrograms();
	pumpMessages(200);
	const double before = handleCount();
	const LaunchSummary summary = launchLoadoutSummarized(scaleLoadout);
	const double running = handleCount() - before;
	std::vector<DWORD> ids;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		ids.push_back(GetProcessId(handle));
	std::vector<HANDLE> waiting = openForWaiting(ids);
	for (HANDLE handle : waiting)
		TerminateProcess(handle, 0);
	const bool ended = waitUntilEnded(waiting);
	pumpMessages(200);
	const double endedByThemselves = handleCount() - before;
	closeLaunchedPrograms();
	pumpMessages(200);
	const double afterQuit = handleCount() - before;
	if (summary.started != scaleSize || !ended)
		result.error = "the programs did not all start and end";
	result.counters = {
		{"running_handles", running}, {"ended_handles", endedByThemselves}, {"quit_handles", afterQuit}};
	return result;
}

int main(int argc, char **argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s RESULT_FILE\n", argv[0]);
		return 2;
	}
	base_set_log_handler(formatOnly, nullptr);
	openRegistry();
	const std::wstring folder = ownFolder();
	Config::instance().loadouts.push_back({treeLoadout, {{toUtf8(folder), treeName, false}}});

	std::vector<Result> results;
	for (int extra : extraProcesses)
		results.push_back(runningCheck(folder, extra));
	for (int size : treeSizes)
		results.push_back(closeTree(folder, size));
	results.push_back(handlesHeld(folder));
	closeRegistry();

	const int wideSize = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
	std::wstring output(static_cast<size_t>(wideSize), L'\0');
	MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, output.data(), wideSize);
	output.pop_back();
	if (!writeJson(output, results)) {
		std::fprintf(stderr, "cannot write %s\n", argv[1]);
		return 1;
	}
	for (const Result &result : results) {
		if (!result.error.empty())
			return 1;
	}
	return 0;
}
