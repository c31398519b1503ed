#include "backend-test.hpp"

#include <util/base.h>

#include <algorithm>

TEST_F(BackendTest, RunningCheckFoldsAsciiLettersOnlyAndComparesWholeImageNames)
{
	const std::string folder = scratch.folder("running");
	scratch.install(helperProgram("sleeper"), folder, "Case Probe.exe");
	scratch.install(helperProgram("sleeper"), folder, u8"Ärger Tool.exe");
	ASSERT_TRUE(track(startDirectly(folder + "/Case Probe.exe")));
	ASSERT_TRUE(track(startDirectly(folder + u8"/Ärger Tool.exe")));
	ASSERT_NE(waitUntilUp(folder + "/Case Probe.exe.where"), 0u);
	ASSERT_NE(waitUntilUp(folder + u8"/Ärger Tool.exe.where"), 0u);

	struct {
		std::string executable;
		bool running;
	} const cases[] = {
		{"Case Probe.exe", true},    {"case probe.exe", true},
		{"CASE PROBE.EXE", true},    {"Case Probe", false},
		{"Case Probe.ex", false},    {"ase Probe.exe", false},
		{"Case Probe.exe ", false},  {folder + "/Case Probe.exe", false},
		{u8"Ärger Tool.exe", true},  {u8"ÄRGER TOOL.EXE", true},
		{u8"ärger tool.exe", false},
	};
	for (const auto &test : cases)
		EXPECT_EQ(isProcessRunning(test.executable), test.running) << test.executable;
}

TEST_F(BackendTest, ProgramRunningUnderAnotherLetterCaseIsSkipped)
{
	const std::string folder = scratch.folder("skip");
	scratch.install(helperProgram("sleeper"), folder, "Chat.exe");
	HANDLE userStarted = track(startDirectly(folder + "/Chat.exe"));
	ASSERT_TRUE(userStarted);
	ASSERT_EQ(waitUntilUp(folder + "/Chat.exe.where"), GetProcessId(userStarted));

	EXPECT_TRUE(launchProgram({folder, "chat.exe", false}));

	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{{LOG_INFO, "Program 'chat.exe' is already running, skipping launch"}}));
	EXPECT_TRUE(launchedProcesses.empty());
	const std::vector<ProcessEntry> table = processTable();
	EXPECT_EQ(std::count_if(table.begin(), table.end(),
				[](const ProcessEntry &entry) { return entry.name == L"Chat.exe"; }),
		  1);
	EXPECT_TRUE(stillRunning(userStarted));
}
