/*
 * Tests when a program counts as already running: its whole image name must match with ASCII case
 * ignored, and an entry with arguments must match their words as well. The tests first start a
 * sleeper under a chosen name without the launcher and wait for its report. Then they query the
 * check directly or launch an entry and see whether a second process is registered.
 */
#include "backend-test.hpp"

#include "create-process.hpp"
#include "launch/process-names.hpp"

#include <util/base.h>

#include <algorithm>

TEST_F(BackendTest, RunningCheckFoldsAsciiLettersOnlyAndComparesWholeImageNames)
{
	const std::string folder = scratch.folder("running");
	scratch.install(helperProgram("sleeper"), folder, "Case Probe.exe");
	scratch.install(helperProgram("sleeper"), folder, u8"Ärger Tool.exe");
	ASSERT_TRUE(track(startDirectly(folder + "/Case Probe.exe")));
	ASSERT_TRUE(track(startDirectly(folder + u8"/Ärger Tool.exe")));
	// A nonzero id means the sleeper has written its report, so it is running before the check
	// looks for it.
	ASSERT_NE(waitUntilUp(folder + "/Case Probe.exe.where"), 0u);
	ASSERT_NE(waitUntilUp(folder + u8"/Ärger Tool.exe.where"), 0u);

	// "ÄRGER TOOL.EXE" matches because only its ASCII letters differ in case, while "ärger
	// tool.exe" fails on its first letter. A full path fails because it is compared with an image
	// name.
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
	// The same id on both sides shows that the report came from the process started here.
	ASSERT_EQ(waitUntilUp(folder + "/Chat.exe.where"), GetProcessId(userStarted));

	EXPECT_TRUE(launchProgram({folder, "chat.exe", false}));

	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{{LOG_INFO, "Program 'chat.exe' is already running, skipping launch"}}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	// Counted in the system's process table, so a second copy would show even if the registry
	// missed it.
	const std::vector<ProcessEntry> table = processTable();
	EXPECT_EQ(std::count_if(table.begin(), table.end(),
				[](const ProcessEntry &entry) { return entry.name == L"Chat.exe"; }),
		  1);
	EXPECT_TRUE(stillRunning(userStarted));
}

// The command line comes from NtQueryInformationProcess, as the system (and Wine) reports it: an entry with arguments
// is running only when a process of its image name has the same argument words after its program.
TEST_F(BackendTest, RunningCheckOfAnEntryWithArgumentsReadsTheCommandLine)
{
	const std::string folder = scratch.folder("arguments");
	scratch.install(helperProgram("sleeper"), folder, "Bot.exe");
	HANDLE userStarted = track(OwnedHandle(startProgram(widen(folder + "/Bot.exe"), L"bot1.py \"two words\"")));
	ASSERT_TRUE(userStarted);
	ASSERT_EQ(waitUntilUp(folder + "/Bot.exe.where"), GetProcessId(userStarted));

	// Two spaces between the arguments still match, since words are compared and not the text.
	// Empty arguments leave the decision to the image name; a missing or different word makes it
	// false.
	struct {
		std::string arguments;
		bool running;
	} const cases[] = {
		{"bot1.py \"two words\"", true},  {"bot1.py  \"two words\"", true}, {"", true}, {"bot1.py", false},
		{"bot2.py \"two words\"", false}, {"\"two words\"", false},
	};
	for (const auto &test : cases) {
		const std::vector<bool> running = runningAmong({{"Bot.exe", test.arguments}});
		EXPECT_EQ(running.front(), test.running) << test.arguments;
	}

	// Launched with other arguments, the entry starts a second one; with the same, it is skipped.
	ProgramEntry other(folder, "Bot.exe");
	other.arguments = "bot2.py";
	EXPECT_TRUE(launchProgram(other));
	EXPECT_EQ(registry().launchedProcesses.size(), 1u);
	ProgramEntry same(folder, "Bot.exe");
	same.arguments = "bot1.py \"two words\"";
	EXPECT_TRUE(launchProgram(same));
	// Still only the bot2.py process: the match was the sleeper started by the test, which was
	// never registered.
	EXPECT_EQ(registry().launchedProcesses.size(), 1u);
}
