// A started program's output against real programs: it lands in its entry's log, which the program opens itself, and
// an at-once failure's reason ends with what it last wrote.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/output-log.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

// Launches generated shell scripts and compares the files they leave with the status reported for
// their entry. SetUp points the logs at a folder in the scratch tree, and a log's path is computed
// from the entry's path, executable and arguments. Starting the same script again therefore
// reaches the same file, which the silent restart and the prepared full log rely on. Tests that
// launch more than once call releaseLaunchedProcesses between the starts.
class SystemOutputLog : public SystemTest {
protected:
	void SetUp() override
	{
		SystemTest::SetUp();
		logs = scratch.path + "/config/logs";
		// Only the parent is made here, so that the first test can check the mode the logs folder
		// gets when a launch creates it.
		std::filesystem::create_directories(scratch.path + "/config");
		keepOutputLogsIn(logs);
	}
	void TearDown() override
	{
		SystemTest::TearDown();
		keepOutputLogsIn({});
	}

	std::string script(const std::string &base, const std::string &body)
	{
		return scratch.write(scratch.folder("programs"), uniqueName(base), "#!/bin/sh\n" + body + "\n", 0755);
	}
	static std::string logOf(const std::string &program)
	{
		const ProgramEntry entry = entryFor(program);
		return outputLogPath("System test", entry.path, entry.executable, entry.arguments);
	}
	// Asks afresh on each call, so it can be polled; the loadout must exist, so launch first.
	static EntryStatus statusOf(std::size_t index)
	{
		return entryStatuses(*Config::instance().findLoadout("System test")).at(index);
	}
	// A failed stat gives 0, which matches none of the modes expected here.
	static unsigned modeOf(const std::string &path)
	{
		struct stat info;
		return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
	}

	std::string logs;
};

TEST_F(SystemOutputLog, AnAtOnceFailureEndsWithTheLastLineItWrote)
{
	// The last line written is blank, so the reason has to come from the line before it.
	const std::string program =
		script("binder", "echo starting\necho 'cannot bind port 8080' >&2\necho >&2\nexit 3");
	ASSERT_TRUE(launchAll({entryFor(program)}));
	ASSERT_TRUE(waitFor([] { return statusOf(0).state == ProgramState::Failed; }));
	EXPECT_EQ(statusOf(0).reason, "exited at once with code 3: cannot bind port 8080");

	const std::string logFile = logOf(program);
	// The slash is compared too, so a sibling folder whose name merely begins with the same text
	// does not pass.
	EXPECT_EQ(logFile.substr(0, logs.size() + 1), logs + "/");
	EXPECT_EQ(readFile(logFile), "starting\ncannot bind port 8080\n\n");
	EXPECT_EQ(modeOf(logFile), 0600u);
	EXPECT_EQ(modeOf(logs), 0700u);
	releaseLaunchedProcesses();

	// The same entry again, silent this time: the earlier start's line is not its reason.
	scratch.write(program.substr(0, program.rfind('/')), program.substr(program.rfind('/') + 1),
		      "#!/bin/sh\nexit 3\n", 0755);
	ASSERT_TRUE(launchAll({entryFor(program)}));
	ASSERT_TRUE(waitFor([] { return statusOf(0).state == ProgramState::Failed; }));
	EXPECT_EQ(statusOf(0).reason, "exited at once with code 3");
	// Unchanged text shows that the silent start neither emptied the log nor added to it.
	EXPECT_EQ(readFile(logFile), "starting\ncannot bind port 8080\n\n");
}

TEST_F(SystemOutputLog, TheProgramHoldsItsLogAndTheHostDoesNot)
{
	// exec keeps the shell's process id and descriptors, so the launched id still leads to them.
	const std::string program = script("talker", "echo ready\nexec sleep 30");
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const std::string logFile = logOf(program);
	// Once the text has arrived the output is known to be redirected, and the links can be read.
	ASSERT_TRUE(waitFor([&] { return readFile(logFile) == "ready\n"; }));
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));

	const auto target = [](const std::filesystem::path &link) {
		std::error_code error;
		return std::filesystem::read_symlink(link, error).string();
	};
	const std::string child = "/proc/" + std::to_string(pid) + "/fd/";
	EXPECT_EQ(target(child + "1"), logFile);
	EXPECT_EQ(target(child + "2"), logFile);
	for (const auto &descriptor : std::filesystem::directory_iterator("/proc/self/fd"))
		EXPECT_NE(target(descriptor.path()), logFile) << descriptor.path();
}

TEST_F(SystemOutputLog, AFullLogIsMovedAsideAtTheNextStart)
{
	const struct {
		const char *what;
		std::uint64_t earlier;
		bool movedAside;
	} cases[] = {
		{"just under the limit", outputLogLimit - 1, false},
		{"at the limit", outputLogLimit, true},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		const std::string program = script("writer", "echo new");
		const std::string logFile = logOf(program);
		const std::string earlier(test.earlier, 'o');
		std::filesystem::create_directories(logs);
		scratch.write(logs, logFile.substr(logs.size() + 1), earlier, 0600);
		scratch.write(logs, logFile.substr(logs.size() + 1) + ".1", "oldest", 0600);

		ASSERT_TRUE(launchAll({entryFor(program)}));
		// The prepared text has no newline, so a final newline means the new output is there; the
		// size alone would already pass.
		ASSERT_TRUE(waitFor([&] { return readFile(logFile).size() >= 4 && readFile(logFile).back() == '\n'; }));
		// Sizes, not the texts, which would fill the output.
		EXPECT_EQ(readFile(logFile).size(), test.movedAside ? 4 : earlier.size() + 4);
		EXPECT_EQ(readFile(logFile).substr(readFile(logFile).size() - 4), "new\n");
		// 6 is the length of "oldest": below the limit that file stays, at the limit the full log
		// replaces it.
		EXPECT_EQ(readFile(logFile + ".1").size(), test.movedAside ? earlier.size() : 6) << "the older file";
		EXPECT_FALSE(std::filesystem::exists(logFile + ".2"));
		releaseLaunchedProcesses();
	}
}
