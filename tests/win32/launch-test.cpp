/*
 * Starts real helper programs through launchProgram and launchLoadout and compares three accounts
 * of each start: the registry's handles, the lines logged, and the report the program writes
 * itself. The handle ties them together, as its value stands in the log line and its process id
 * must equal the reported one. Each test sets its loadout or entry first, launches, and waits for
 * a program's report before having it ended.
 */
#include "backend-test.hpp"

#include "launch/platform/timers.hpp"

#include <util/base.h>

#include <windows.h>

static std::string launchedLine(const std::string &executable, HANDLE handle)
{
	return "Successfully launched: " + executable + " (handle: " + pointerText(handle) + ")";
}

TEST_F(BackendTest, QuotedCommandLineStartsTheNamedFileInItsOwnFolder)
{
	// Unquoted, the system would try "<root>/Quick.exe" and then ".../My.exe" first: both are there to be caught.
	const std::string folder = scratch.folder(u8"Quick Tëst ファイル");
	scratch.install(helperProgram("sleeper"), folder, "My Tool.exe");
	scratch.install(helperProgram("sleeper"), scratch.path, "Quick.exe");
	scratch.install(helperProgram("sleeper"), folder, "My.exe");

	// The helper reports -1 when its start named no window state, so an entry that is not
	// minimized must leave the choice to the program.
	struct {
		bool minimized;
		std::string show;
	} const cases[] = {
		{false, "-1"},
		{true, std::to_string(SW_SHOWMINIMIZED)},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.minimized ? "minimized" : "as the program likes");
		const std::string report = folder + "/My Tool.exe.where";
		// A report left by the first pass would be read at once in the second, with the old id and
		// window state.
		DeleteFileW(widen(report).c_str());

		ASSERT_TRUE(launchProgram({folder, "My Tool.exe", test.minimized}));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		const HANDLE handle = registry().launchedProcesses[0];
		// Closing empties the registry, so the program's end is awaited through this handle.
		HANDLE launched = track(watch(handle));
		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, launchedLine("My Tool.exe", handle)}}));

		const auto where = parseReport(waitForFile(report, startDeadline));
		ASSERT_FALSE(where.empty()) << "My Tool.exe did not report";
		// The program reports paths as Windows gives them, while scratch paths have forward
		// slashes; both sides are converted before comparing.
		EXPECT_EQ(backslashed(where.at("file")), backslashed(folder + "/My Tool.exe"));
		EXPECT_EQ(backslashed(where.at("folder")), backslashed(folder));
		EXPECT_EQ(where.at("id"), std::to_string(GetProcessId(handle)));
		EXPECT_EQ(where.at("show"), test.show);
		EXPECT_FALSE(fileExists(scratch.path + "/Quick.exe.where"));
		EXPECT_FALSE(fileExists(folder + "/My.exe.where"));

		EXPECT_TRUE(closeLaunchedPrograms());
		// The second pass starts the same file, and a program still running would be skipped
		// instead of launched.
		ASSERT_TRUE(endsWithin(launched, startDeadline));
		log.lines.clear();
	}
}

TEST_F(BackendTest, RegistryHoldsTheStartedProcessesInLaunchOrder)
{
	const std::string folder = scratch.folder("order");
	for (const char *name : {"First App.exe", "Second App.exe", "Running App.exe"})
		scratch.install(helperProgram("sleeper"), folder, name);
	HANDLE userStarted = track(startDirectly(folder + "/Running App.exe"));
	ASSERT_TRUE(userStarted);
	// The user's program must be up before the loadout runs, or its entry might be started instead
	// of skipped.
	ASSERT_NE(waitUntilUp(folder + "/Running App.exe.where"), 0u);
	// Four entries make two starts: Running App was started outside the registry, and the last
	// entry repeats First App, running by then from the first.
	Config::instance().loadouts = {Loadout{"Order",
					       {{folder, "First App.exe", false},
						{folder, "Running App.exe", false},
						{folder, "Second App.exe", true},
						{folder, "First App.exe", false}}}};

	ASSERT_TRUE(launchLoadout("Order"));

	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	const std::vector<HANDLE> handles = registry().launchedProcesses;
	HANDLE firstLaunched = track(watch(handles[0]));
	HANDLE secondLaunched = track(watch(handles[1]));
	EXPECT_EQ(log.lines, (std::vector<LogLine>{
				     {LOG_INFO, launchedLine("First App.exe", handles[0])},
				     {LOG_INFO, "Program 'Running App.exe' is already running, skipping launch"},
				     {LOG_INFO, launchedLine("Second App.exe", handles[1])},
				     {LOG_INFO, "Program 'First App.exe' is already running, skipping launch"},
			     }));
	// Besides matching ids, these waits make sure both programs have reported before they are
	// closed below.
	EXPECT_EQ(waitUntilUp(folder + "/First App.exe.where"), GetProcessId(handles[0]));
	EXPECT_EQ(waitUntilUp(folder + "/Second App.exe.where"), GetProcessId(handles[1]));

	// Quit, then launch again: only the new process is registered, and the user's program was never touched.
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(registry().launchedProcesses.empty());
	ASSERT_TRUE(endsWithin(firstLaunched, startDeadline) && endsWithin(secondLaunched, startDeadline));
	// Otherwise the wait below would find the ended process's report and return its id.
	DeleteFileW(widen(folder + "/Second App.exe.where").c_str());
	EXPECT_TRUE(launchProgram({folder, "Second App.exe", false}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(waitUntilUp(folder + "/Second App.exe.where"), GetProcessId(registry().launchedProcesses[0]));
	EXPECT_TRUE(stillRunning(userStarted));
}

TEST_F(BackendTest, FailedStartLogsTheSystemsErrorAndTheLoadoutGoesOn)
{
	const std::string folder = scratch.folder("failing");
	scratch.install(helperProgram("sleeper"), folder, "Later.exe");
	Config::instance().loadouts = {Loadout{"Failing", {{folder, "Gone.exe", false}, {folder, "Later.exe", false}}}};

	// One failed entry makes the whole result false, though the entry after it still starts.
	EXPECT_FALSE(launchLoadout("Failing"));

	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	// The failure logs its three lines before the next entry is tried; code 2 is the system's
	// ERROR_FILE_NOT_FOUND.
	EXPECT_EQ(log.lines, (std::vector<LogLine>{
				     {LOG_WARNING, "Failed to launch process 'Gone.exe', error code: 2"},
				     {LOG_INFO, "Reason for 'Gone.exe': file not found"},
				     {LOG_WARNING, "Failed to launch program: " + folder + "/Gone.exe"},
				     {LOG_INFO, launchedLine("Later.exe", registry().launchedProcesses[0])},
			     }));
	EXPECT_EQ(waitUntilUp(folder + "/Later.exe.where"), GetProcessId(registry().launchedProcesses[0]));
}

// Under Windows too: a switched-off entry never starts, a delayed one starts once the message loop has run its
// delay, and one kept running outlives "Quit Apps" while the others end.
TEST_F(BackendTest, EntrySettingsHoldForWindowsProcesses)
{
	const std::string folder = scratch.folder("settings");
	for (const char *name : {"Off.exe", "Late.exe", "Kept.exe", "Plain.exe"})
		scratch.install(helperProgram("sleeper"), folder, name);
	ProgramEntry off{folder, "Off.exe"};
	off.enabled = false;
	ProgramEntry late{folder, "Late.exe"};
	late.delay = 0.3;
	ProgramEntry kept{folder, "Kept.exe"};
	kept.keepRunning = true;
	Config::instance().loadouts = {Loadout{"Settings", {off, late, kept, {folder, "Plain.exe"}}}};

	ASSERT_TRUE(launchLoadout("Settings"));
	// Off is skipped and Late still waits, so Kept and Plain hold places 0 and 1.
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	HANDLE keptProcess = track(watch(registry().launchedProcesses[0]));
	HANDLE plainProcess = track(watch(registry().launchedProcesses[1]));
	const timers::Clock::time_point end = timers::now() + std::chrono::seconds(5);
	// Waits at most 10 ms at a time and dispatches what has arrived, until the third process is
	// registered or five seconds have passed.
	while (registry().launchedProcesses.size() < 3 && timers::now() < end) {
		MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
		MSG message;
		while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
			DispatchMessageW(&message);
	}
	ASSERT_EQ(registry().launchedProcesses.size(), 3u) << "the delayed entry never started";
	// The registry follows the order of starts, not of entries: Late is second in the loadout but
	// third here.
	HANDLE lateProcess = track(watch(registry().launchedProcesses[2]));
	EXPECT_NE(waitUntilUp(folder + "/Late.exe.where"), 0u);
	EXPECT_FALSE(fileExists(folder + "/Off.exe.where"));

	ASSERT_NE(waitUntilUp(folder + "/Kept.exe.where"), 0u);
	ASSERT_NE(waitUntilUp(folder + "/Plain.exe.where"), 0u);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(endsWithin(plainProcess, startDeadline));
	EXPECT_TRUE(endsWithin(lateProcess, startDeadline));
	// Here the wait is meant to run out: 200 ms after closing, the kept program must still be
	// running.
	EXPECT_FALSE(endsWithin(keptProcess, 200)) << "the program kept running was ended";
	// The kept program also stays registered, so the test ends it itself.
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	endProcess(keptProcess);
}
