#include "backend-test.hpp"

#include <util/base.h>

#include <windows.h>

// Every way a program can be named in a loadout reaches the program with backslashes only, whichever branch starts it.
TEST_F(BackendTest, ProgramsAreNamedWithBackslashesOnly)
{
	const std::string folder = scratch.folder("named");
	scratch.folder("named/bin");
	struct {
		std::string path;
		std::string executable;
		bool registered;
	} const cases[] = {
		{folder, "probe.exe", true},
		{folder + "/", "trailing.exe", true},
		{folder, "bin/nested.exe", true},
		{folder, "Shell.EXE", false},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.path + " + " + test.executable);
		const std::string fullPath = test.path + "/" + test.executable;
		scratch.install(helperProgram("argv-zero"), folder, test.executable);
		log.lines.clear();

		ASSERT_TRUE(launchProgram({test.path, test.executable, false}));

		ASSERT_EQ(registry().launchedProcesses.size(), test.registered ? 1u : 0u);
		const auto report = parseReport(waitForFile(fullPath + ".argv0", startDeadline));
		ASSERT_FALSE(report.empty()) << test.executable << " did not report";
		HANDLE started = track(watch(static_cast<DWORD>(std::stoul(report.at("id")))));
		ASSERT_TRUE(started);
		EXPECT_EQ(report.at("argv0"), backslashed(fullPath));
		// The log keeps the loadout's own text.
		const std::string logged =
			test.registered ? "Successfully launched: " + test.executable +
						  " (handle: " + pointerText(registry().launchedProcesses[0]) + ")"
					: "Successfully opened file: " + test.executable;
		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, logged}}));

		EXPECT_TRUE(closeLaunchedPrograms());
		if (!test.registered)
			endProcess(started);
		EXPECT_TRUE(endsWithin(started, startDeadline));
	}
}

// Console programs started while it lives read a pipe that the test writes to, and write to NUL: cmd.exe without
// arguments reads its standard input, and the test's own (the end of /dev/null under Wine) would make it exit at once.
// Wine hands a new console process its parent's standard handles even without inheritance.
class ChildConsole {
public:
	ChildConsole()
	    : savedInput(GetStdHandle(STD_INPUT_HANDLE)), savedOutput(GetStdHandle(STD_OUTPUT_HANDLE)),
	      savedError(GetStdHandle(STD_ERROR_HANDLE)),
	      discard(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr))
	{
		if (CreatePipe(&reading, &writing, nullptr, 0))
			SetStdHandle(STD_INPUT_HANDLE, reading);
		SetStdHandle(STD_OUTPUT_HANDLE, discard);
		SetStdHandle(STD_ERROR_HANDLE, discard);
	}

	~ChildConsole()
	{
		SetStdHandle(STD_INPUT_HANDLE, savedInput);
		SetStdHandle(STD_OUTPUT_HANDLE, savedOutput);
		SetStdHandle(STD_ERROR_HANDLE, savedError);
		CloseHandle(reading);
		CloseHandle(writing);
		CloseHandle(discard);
	}

	ChildConsole(const ChildConsole &) = delete;
	ChildConsole &operator=(const ChildConsole &) = delete;

	bool send(const std::string &line)
	{
		DWORD written = 0;
		return WriteFile(writing, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
		       written == line.size();
	}

private:
	HANDLE savedInput;
	HANDLE savedOutput;
	HANDLE savedError;
	HANDLE discard;
	HANDLE reading = nullptr;
	HANDLE writing = nullptr;
};

static std::string foldedAscii(std::string text)
{
	for (char &c : text) {
		if (c >= 'A' && c <= 'Z')
			c = static_cast<char>(c - 'A' + 'a');
	}
	return text;
}

// cmd.exe reads its own command line: named "C:\windows\system32/cmd.exe" it takes "/c md.exe" from it, makes a
// folder ".exe" and ends, while the log says it was launched.
TEST_F(BackendTest, CmdFromSystemFolderStartsAsAShellAndRunsUntilClosed)
{
	const std::string system = "C:/windows/system32";
	const std::string strayFolder = system + "/.exe";
	for (const std::string path : {"C:\\windows\\system32", "C:/windows/system32"}) {
		SCOPED_TRACE(path);
		RemoveDirectoryW(widen(strayFolder).c_str());
		const std::string where = scratch.path + "/cmd-folder";
		DeleteFileW(widen(where).c_str());
		ChildConsole console;

		ASSERT_TRUE(launchProgram({path, "cmd.exe", false}));

		ASSERT_EQ(registry().launchedProcesses.size(), 1u);
		HANDLE cmd = track(watch(registry().launchedProcesses[0]));
		EXPECT_EQ(log.lines, (std::vector<LogLine>{
					     {LOG_INFO, "Successfully launched: cmd.exe (handle: " +
								pointerText(registry().launchedProcesses[0]) + ")"}}));
		// An answer written by cmd.exe itself: it reads commands, in the folder the entry names.
		ASSERT_TRUE(console.send("cd > \"" + backslashed(where) + "\"\r\n"));
		const std::string answer = waitForFile(where, startDeadline);
		EXPECT_EQ(foldedAscii(answer.substr(0, answer.find_first_of("\r\n"))),
			  foldedAscii(backslashed(system)));
		EXPECT_TRUE(stillRunning(cmd));

		EXPECT_TRUE(closeLaunchedPrograms());
		EXPECT_TRUE(endsWithin(cmd, startDeadline));
		EXPECT_FALSE(fileExists(strayFolder));
		RemoveDirectoryW(widen(strayFolder).c_str());
		log.lines.clear();
	}
}

// The argument text follows the quoted path after one space, as typed; without one the line is the path alone.
TEST_F(BackendTest, TheCommandLineIsTheQuotedPathAndTheArgumentsAsTyped)
{
	const std::string folder = scratch.folder("arguments");
	const struct {
		const char *arguments;
		const char *tail;
	} cases[] = {
		{"", ""},
		{"--channel \"my stream\" x%PATH%", " --channel \"my stream\" x%PATH%"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.arguments);
		scratch.install(helperProgram("argv-zero"), folder, "bot.exe");
		ProgramEntry entry{folder, "bot.exe"};
		entry.arguments = test.arguments;
		ASSERT_TRUE(launchProgram(entry));
		const auto report = parseReport(waitForFile(folder + "/bot.exe.argv0", startDeadline));
		ASSERT_FALSE(report.empty()) << "bot.exe did not report";
		HANDLE started = track(watch(static_cast<DWORD>(std::stoul(report.at("id")))));
		EXPECT_EQ(report.at("line"), "\"" + backslashed(folder + "/bot.exe") + "\"" + test.tail);
		EXPECT_TRUE(closeLaunchedPrograms());
		EXPECT_TRUE(endsWithin(started, startDeadline));
		DeleteFileW(widen(folder + "/bot.exe.argv0").c_str());
	}
}
