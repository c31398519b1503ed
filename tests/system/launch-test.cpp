#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <util/base.h>

#include <cerrno>
#include <filesystem>

namespace {

struct StartCase {
	const char *folder;
	const char *executable;
	bool minimized;
};

void PrintTo(const StartCase &row, std::ostream *out)
{
	*out << row.folder << "/" << row.executable;
}

// OBS's own state that a launched program must not inherit: an ignored signal, a blocked one, an open descriptor,
// and a standard input that is not /dev/null.
class HostState {
public:
	HostState() : descriptor(open("/dev/null", O_RDONLY)), savedInput(dup(STDIN_FILENO))
	{
		struct sigaction ignore = {};
		ignore.sa_handler = SIG_IGN;
		sigaction(SIGPIPE, &ignore, &savedPipe);
		sigset_t usr1;
		sigemptyset(&usr1);
		sigaddset(&usr1, SIGUSR1);
		sigprocmask(SIG_BLOCK, &usr1, &savedMask);
		if (pipe(input) == 0)
			dup2(input[0], STDIN_FILENO);
	}
	~HostState()
	{
		sigaction(SIGPIPE, &savedPipe, nullptr);
		sigprocmask(SIG_SETMASK, &savedMask, nullptr);
		dup2(savedInput, STDIN_FILENO);
		for (int fd : {descriptor, savedInput, input[0], input[1]})
			close(fd);
	}
	HostState(const HostState &) = delete;
	HostState &operator=(const HostState &) = delete;

	bool ready() const { return descriptor >= 3 && savedInput >= 0 && input[0] >= 0; }

private:
	const int descriptor;
	const int savedInput;
	int input[2] = {-1, -1};
	struct sigaction savedPipe;
	sigset_t savedMask;
};

} // namespace

class Starting : public SystemTest, public ::testing::WithParamInterface<StartCase> {};

// Started in its own folder, by exactly its path (no shell reads the name), in a session of its own, with nothing of
// OBS's but standard output and error.
TEST_P(Starting, StartsTheFileInItsFolderInACleanState)
{
	const StartCase &row = GetParam();
	const std::string folder = scratch.folder(row.folder);
	const std::string program = scratch.install(QUICKMUSTER_PROBE_HELPER, folder, row.executable);
	const std::string record = scratch.path + "/probe.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_PROBE_RECORD", record);
	HostState host;
	ASSERT_TRUE(host.ready());

	ASSERT_TRUE(launchProgram({folder, row.executable, row.minimized}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(log.texts(), std::vector<std::string>{launchedLine(row.executable, registry().launchedProcesses[0])});

	ASSERT_TRUE(waitFor([&] { return probeRecords(record).size() == 1; }));
	std::map<std::string, std::string> seen = probeRecords(record)[0];
	EXPECT_EQ(seen["cwd"], folder);
	EXPECT_EQ(seen["argv0"], program);
	EXPECT_EQ(seen["argc"], "1");
	EXPECT_EQ(seen["session-leader"], "yes");
	EXPECT_EQ(seen["fds"], "0,1,2");
	EXPECT_EQ(seen["stdin"], "/dev/null");
	EXPECT_EQ(seen["blocked"], "0000000000000000");
	// Only glibc's two internal signals (32 and 33) may arrive ignored: posix_spawn ignores them in the child while
	// it runs OBS's code, and they can neither be named in a signal set nor reset through posix_spawn.
	EXPECT_EQ(std::stoull(seen["ignored"], nullptr, 16) & ~0x180000000ULL, 0u) << seen["ignored"];
	// No shell ran the name: nothing it might have executed happened.
	EXPECT_FALSE(std::filesystem::exists(folder + "/injected"));
}

INSTANTIATE_TEST_SUITE_P(System, Starting,
			 ::testing::Values(StartCase{"plain", "probe", false},
					   StartCase{"with spaces/and more", "probe tool", false},
					   StartCase{"Überlay ✓/Grüße", "Zähler ü", false},
					   StartCase{"shell", "tool; touch injected", false},
					   StartCase{"shell", "$(touch injected)", false},
					   StartCase{"minimised", "probe", true}));

// OBS's working directory, for the life of the object.
class WorkingDirectory {
public:
	explicit WorkingDirectory(const std::string &folder) : saved(std::filesystem::current_path())
	{
		std::filesystem::current_path(folder);
	}
	~WorkingDirectory() { std::filesystem::current_path(saved); }
	WorkingDirectory(const WorkingDirectory &) = delete;
	WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
	const std::filesystem::path saved;
};

// A folder written by hand as a relative path is taken from OBS's working directory, for the program and for a
// document, whose opener gets a whole path even when the folder's name begins with '-'.
TEST_F(SystemTest, RelativeFoldersAreTakenFromTheWorkingDirectory)
{
	const std::string folder = scratch.folder("-tools");
	const std::string program = scratch.install(QUICKMUSTER_PROBE_HELPER, folder, "probe");
	scratch.write(folder, "notes.txt", "hello\n");
	const std::string probeRecord = scratch.path + "/probe.txt";
	const std::string openerRecord = scratch.path + "/opener.txt";
	EnvironmentOverride probeTo("QUICKMUSTER_PROBE_RECORD", probeRecord);
	EnvironmentOverride openerTo("QUICKMUSTER_OPENER_RECORD", openerRecord);
	PathOverride path(PathOverride::withStandInOpener());
	WorkingDirectory obsFolder(scratch.path);

	EXPECT_TRUE(launchAll({{"-tools", "probe", false}, {"-tools", "notes.txt", false}}));

	ASSERT_TRUE(waitFor([&] { return probeRecords(probeRecord).size() == 1; }));
	std::map<std::string, std::string> seen = probeRecords(probeRecord)[0];
	EXPECT_EQ(seen["cwd"], folder);
	EXPECT_EQ(seen["argv0"], program);
	ASSERT_TRUE(waitFor([&] { return openerCalls(openerRecord).size() == 1; }));
	EXPECT_EQ(openerCalls(openerRecord)[0].argument, folder + "/notes.txt");
	EXPECT_EQ(openerCalls(openerRecord)[0].folder, folder);
}

struct DocumentCase {
	const char *what;
	const char *executable;
	mode_t mode;
	bool folder;
};

class OpeningDocuments : public SystemTest, public ::testing::WithParamInterface<DocumentCase> {};

// Whatever cannot be executed goes to the desktop's opener, with its path as the one argument, in its folder.
TEST_P(OpeningDocuments, HandsEverythingElseToTheOpener)
{
	const DocumentCase &row = GetParam();
	const std::string folder = scratch.folder("Dokumente mit Ü");
	const std::string fullPath = folder + "/" + row.executable;
	if (row.folder) {
		scratch.folder(std::string("Dokumente mit Ü/") + row.executable);
		chmod(fullPath.c_str(), row.mode);
	} else {
		scratch.write(folder, row.executable, "#!/bin/sh\nexit 0\n", row.mode);
	}
	const std::string record = scratch.path + "/opener.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_OPENER_RECORD", record);
	PathOverride path(PathOverride::withStandInOpener());

	ASSERT_TRUE(launchProgram({folder, row.executable, false})) << row.what;
	EXPECT_TRUE(registry().launchedProcesses.empty()) << "an opened file is never registered";
	// The stand-in opener exits with 0 at once.
	ASSERT_TRUE(waitFor([&] { return !log.lines.empty(); })) << row.what;
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Successfully opened file: " + std::string(row.executable)});

	ASSERT_TRUE(waitFor([&] { return openerCalls(record).size() == 1; })) << row.what;
	const OpenerCall call = openerCalls(record)[0];
	EXPECT_EQ(call.argumentCount, "1");
	EXPECT_EQ(call.argument, fullPath);
	EXPECT_EQ(call.folder, folder);
	// The opener is reaped like every other child (checked when the test ends).
}

INSTANTIATE_TEST_SUITE_P(
	System, OpeningDocuments,
	::testing::Values(DocumentCase{"a text file", "notes.txt", 0644, false},
			  DocumentCase{"a script without execute permission", "bot.sh", 0644, false},
			  DocumentCase{"a name without extension, not executable", "README", 0600, false},
			  DocumentCase{"a folder, though it has execute permission", "Overlay.app", 0755, true}));

// The second entry's running check comes right after the first start: it must already see the new process by name.
TEST_F(SystemTest, SameProgramTwiceInOneLoadoutStartsOnce)
{
	const std::string program =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("twice"));
	const std::string executable = std::filesystem::path(program).filename().string();
	for (int round = 0; round < 20; round++) {
		ASSERT_TRUE(launchAll({entryFor(program), entryFor(program)}));
		ASSERT_EQ(registry().launchedProcesses.size(), 1u) << "round " << round;
		EXPECT_EQ(log.texts(), (std::vector<std::string>{
					       launchedLine(executable, registry().launchedProcesses[0]),
					       "Program '" + executable + "' is already running, skipping launch"}))
			<< "round " << round;
		ASSERT_TRUE(closeLaunchedPrograms());
		ASSERT_TRUE(waitFor([&] { return childrenOf(getpid()).empty() && log.lines.size() == 3; }));
		log.lines.clear();
	}
}

TEST_F(SystemTest, MissingDocumentLogsErrorCodeTwo)
{
	const std::string folder = scratch.folder("docs");
	const std::string record = scratch.path + "/opener.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_OPENER_RECORD", record);
	PathOverride path(PathOverride::withStandInOpener());

	EXPECT_FALSE(launchAll({{folder, "missing.pdf", false}}));
	EXPECT_EQ(log.texts(), (std::vector<std::string>{"Failed to open file 'missing.pdf', error code: 2",
							 "Reason for 'missing.pdf': file not found",
							 "Failed to launch program: " + folder + "/missing.pdf"}));
	EXPECT_EQ(log.lines[0].level, LOG_WARNING);
	runEventsFor(100);
	EXPECT_TRUE(openerCalls(record).empty()) << "the opener must not be asked about a missing file";
}

struct OpenerFault {
	const char *what;
	bool placeUnusableOpener;
	int error;
	const char *reason;
};

class OpenerProblems : public SystemTest, public ::testing::WithParamInterface<OpenerFault> {};

TEST_P(OpenerProblems, LogTheErrorNumberOfTheOpener)
{
	const OpenerFault &row = GetParam();
	const std::string folder = scratch.folder("docs");
	scratch.write(folder, "notes.txt", "hello\n");
	const std::string searched = scratch.folder("path");
	if (row.placeUnusableOpener)
		scratch.write(searched, "xdg-open", "#!/bin/sh\nexit 0\n", 0644);
	PathOverride path(searched);

	EXPECT_FALSE(launchProgram({folder, "notes.txt", false})) << row.what;
	EXPECT_EQ(log.texts(),
		  (std::vector<std::string>{"Failed to open file 'notes.txt', error code: " + std::to_string(row.error),
					    std::string("Reason for 'notes.txt': ") + row.reason}));
}

INSTANTIATE_TEST_SUITE_P(System, OpenerProblems,
			 ::testing::Values(OpenerFault{"no opener on PATH", false, ENOENT, "file not found"},
					   OpenerFault{"an opener without execute permission", true, EACCES,
						       "permission denied"}));

struct FailedStart {
	const char *what;
	const char *content;
	int error;
	const char *reason;
};

class FailingStarts : public SystemTest, public ::testing::WithParamInterface<FailedStart> {};

// An executable file the system refuses to run is reported with the system's error number and leaves nothing behind.
TEST_P(FailingStarts, LogTheErrorNumberAndLeaveNothing)
{
	const FailedStart &row = GetParam();
	const std::string folder = scratch.folder("bin");
	scratch.write(folder, "tool", row.content, 0755);
	const int descriptors = openDescriptorCount();

	EXPECT_FALSE(launchAll({{folder, "tool", false}})) << row.what;
	EXPECT_EQ(log.texts(),
		  (std::vector<std::string>{"Failed to launch process 'tool', error code: " + std::to_string(row.error),
					    std::string("Reason for 'tool': ") + row.reason,
					    "Failed to launch program: " + folder + "/tool"}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_EQ(openDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(System, FailingStarts,
			 ::testing::Values(FailedStart{"neither a binary nor a script", "just some words\n", ENOEXEC,
						       "error 8"},
					   FailedStart{"an interpreter that does not exist", "#!/nonexistent/sh\n",
						       ENOENT, "file not found"}));

// The argument text becomes the program's words, split as Qt splits a command, with nothing expanded and no shell.
TEST_F(SystemTest, TheArgumentsReachTheProgramAsItsWords)
{
	const std::string folder = scratch.folder("bot");
	scratch.install(QUICKMUSTER_PROBE_HELPER, folder, "probe");
	const std::string probeRecord = scratch.path + "/probe.txt";
	EnvironmentOverride probeTo("QUICKMUSTER_PROBE_RECORD", probeRecord);
	ProgramEntry entry{folder, "probe"};
	entry.arguments = "--channel \"my stream\" x$HOME '*' `id`";

	EXPECT_TRUE(launchAll({entry}));

	ASSERT_TRUE(waitFor([&] { return probeRecords(probeRecord).size() == 1; }));
	std::map<std::string, std::string> seen = probeRecords(probeRecord)[0];
	EXPECT_EQ(seen["argc"], "6");
	EXPECT_EQ(seen["argv1"], "--channel");
	EXPECT_EQ(seen["argv2"], "my stream");
	EXPECT_EQ(seen["argv3"], "x$HOME");
	EXPECT_EQ(seen["argv4"], "'*'");
	EXPECT_EQ(seen["argv5"], "`id`");
}
