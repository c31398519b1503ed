// An entry started hidden: a console program runs without a console window, writes to its entry's output log and
// inherits nothing else of the host's; a GUI program is asked to keep its window hidden.
#include "backend-test.hpp"

#include "launch/output-log.hpp"

#include <windows.h>

#include <cstdint>

namespace {

class HiddenStart : public BackendTest {
protected:
	// The host has no console of its own, as OBS has none: a console program it starts gets a console of its own,
	// with a window where the system has a display.
	void SetUp() override
	{
		BackendTest::SetUp();
		FreeConsole();
		keepOutputLogsIn(scratch.folder("logs"));
	}

	void TearDown() override
	{
		keepOutputLogsIn({});
		BackendTest::TearDown();
	}

	static std::string logOf(const ProgramEntry &entry)
	{
		return existingOutputLog({}, entry.path, entry.executable, entry.arguments);
	}
};

std::string systemFolder()
{
	wchar_t folder[MAX_PATH];
	const UINT size = GetSystemDirectoryW(folder, MAX_PATH);
	return std::filesystem::path(std::wstring(folder, size)).generic_u8string();
}

} // namespace

TEST_F(HiddenStart, AConsoleProgramHasNoConsoleWindowWritesToItsLogAndInheritsNoOtherHandle)
{
	const std::string folder = scratch.folder("console");
	scratch.install(helperProgram("console-probe"), folder, "Quiet Tool.exe");
	// A handle the host holds as inheritable, as OBS holds some: the program is told its value and tries to set it.
	SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
	OwnedHandle event(CreateEventW(&inheritable, TRUE, FALSE, nullptr));
	ASSERT_TRUE(event);
	struct {
		bool hidden;
		const char *console;
		const char *log;
	} const cases[] = {
		{false, "1", ""},
		{true, "0", "to standard output\nto standard error\n"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.hidden ? "hidden" : "shown");
		const std::string reportFile = folder + "/Quiet Tool.exe.console";
		DeleteFileW(widen(reportFile).c_str());
		ProgramEntry entry{folder, "Quiet Tool.exe"};
		entry.hidden = test.hidden;
		entry.arguments = std::to_string(reinterpret_cast<std::uintptr_t>(event.get()));

		ASSERT_TRUE(launchProgram(entry));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		HANDLE launched = track(watch(registry().launchedProcesses[0]));
		const auto report = parseReport(waitForFile(reportFile, startDeadline));
		ASSERT_FALSE(report.empty()) << "the program did not report";
		EXPECT_EQ(report.at("console"), test.console) << "whether the program has a console window";
		EXPECT_EQ(report.at("inherited"), "0") << "the program could set the host's event";
		EXPECT_EQ(WaitForSingleObject(event.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
		ASSERT_TRUE(endsWithin(launched, startDeadline));
		const std::string logFile = logOf(entry);
		EXPECT_EQ(logFile.empty() ? "" : readFile(logFile), test.log);
		closeLaunchedPrograms();
	}
}

// The system's own console program, as a streamer's script would run through it; a second start appends.
TEST_F(HiddenStart, CmdWritesItsOutputAndErrorsToTheLogStartAfterStart)
{
	ProgramEntry entry{systemFolder(), "cmd.exe"};
	entry.hidden = true;
	entry.arguments = "/c echo said by cmd& echo complained by cmd 1>&2";

	for (int start = 1; start <= 2; start++) {
		SCOPED_TRACE("start " + std::to_string(start));
		ASSERT_TRUE(launchProgram(entry));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		ASSERT_TRUE(endsWithin(track(watch(registry().launchedProcesses[0])), startDeadline));
		closeLaunchedPrograms();
	}
	const std::string logFile = logOf(entry);
	ASSERT_FALSE(logFile.empty()) << "no output log";
	const std::string once = "said by cmd\r\ncomplained by cmd \r\n";
	EXPECT_EQ(readFile(logFile), once + once);
}

TEST_F(HiddenStart, AGuiProgramIsAskedToHideItsWindowAndKeepsNoLog)
{
	const std::string folder = scratch.folder("window");
	scratch.install(helperProgram("window-sleeper"), folder, "Overlay.exe");
	struct {
		bool hidden;
		bool minimized;
		int show;
	} const cases[] = {
		{false, false, -1},
		{false, true, SW_SHOWMINIMIZED},
		{true, false, SW_HIDE},
		{true, true, SW_HIDE},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(std::string(test.hidden ? "hidden" : "shown") + (test.minimized ? ", minimized" : ""));
		const std::string report = folder + "/Overlay.exe.where";
		DeleteFileW(widen(report).c_str());
		ProgramEntry entry{folder, "Overlay.exe", test.minimized};
		entry.hidden = test.hidden;

		ASSERT_TRUE(launchProgram(entry));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		HANDLE launched = track(watch(registry().launchedProcesses[0]));
		const auto where = parseReport(waitForFile(report, startDeadline));
		ASSERT_FALSE(where.empty()) << "the program did not report";
		EXPECT_EQ(where.at("show"), std::to_string(test.show));
		EXPECT_EQ(logOf(entry), "");
		EXPECT_TRUE(closeLaunchedPrograms());
		ASSERT_TRUE(endsWithin(launched, startDeadline));
	}
}
