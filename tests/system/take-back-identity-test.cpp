// Records forged as an attacker would forge them, from what anyone can read of a process (its id, its start time, the
// boot), against real processes: none names a process Quickmuster started, so none is taken back, and "Quit Apps"
// signals none of them nor anything that descends from them. Records naming process 1, OBS and OBS's ancestors are
// tried where process 1 and OBS's ancestors are harmless shells: in a pid namespace of the test's own.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "config/launched-file.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <util/base.h>

namespace {

const char *const otherUser = "65534";

std::string executableOf(pid_t pid)
{
	std::error_code error;
	return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

std::uint64_t startedOf(pid_t pid)
{
	const platform::ProcessHandle handle = platform::openProcess(static_cast<platform::ProcessId>(pid));
	if (!platform::isValidHandle(handle))
		return 0;
	const std::uint64_t started = platform::startTime(handle);
	platform::closeHandle(handle);
	return started;
}

// Runs the command and waits for it, at most a minute; its exit status, or -1 when it did not end by itself.
int run(const std::vector<std::string> &argv, const std::string &output)
{
	const pid_t pid = fork();
	if (pid == 0) {
		freopen(output.c_str(), "w", stdout);
		dup2(STDOUT_FILENO, STDERR_FILENO);
		std::vector<char *> pointers;
		for (const std::string &argument : argv)
			pointers.push_back(const_cast<char *>(argument.c_str()));
		pointers.push_back(nullptr);
		execv(pointers[0], pointers.data());
		_exit(127);
	}
	int status = 0;
	if (!pollFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000)) {
		kill(pid, SIGKILL);
		waitpid(pid, &status, 0);
		return -1;
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readText(const std::string &path)
{
	std::ifstream file(path);
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

} // namespace

class ForgedRecords : public SystemTest {
protected:
	void TearDown() override
	{
		stopKeepingLaunchedState();
		SystemTest::TearDown();
	}

	QString file() const { return QString::fromStdString(scratch.path + "/launched.json"); }

	// What the program the loadout names would have been recorded as, had Quickmuster started it.
	void setUpLoadout()
	{
		program = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("bot"));
		Config::instance().loadouts = {{"System test", {entryFor(program)}}};
	}

	// A record for the process with its true id, start time and boot, of an OBS that has gone.
	LaunchedRecord forgedFor(pid_t pid, const std::string &executablePath) const
	{
		LaunchedRecord record;
		record.loadout = "System test";
		record.path = program.substr(0, program.rfind('/'));
		record.executable = program.substr(program.rfind('/') + 1);
		record.executablePath = executablePath;
		record.processId = static_cast<std::uint32_t>(pid);
		record.started = startedOf(pid);
		record.bootId = platform::bootId();
		record.obsProcessId = static_cast<std::uint32_t>(getpid());
		record.obsStarted = 1;
		return record;
	}

	// Loads the record as the next run would and quits the apps: the process is neither taken back nor signalled,
	// nor is any witness, and the refusal is one line.
	void expectRefused(const LaunchedRecord &record, const std::string &reason, const std::vector<pid_t> &witnesses)
	{
		ASSERT_NE(record.started, 0u);
		ASSERT_TRUE(writeLaunchedFile(file(), {record}));
		log.lines.clear();
		const QString path = file();
		keepLaunchedProgramsIn(launchedFileStore(path));
		EXPECT_TRUE(registry().launchedProcesses.empty());
		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, "Not taking back process " +
									      std::to_string(record.processId) +
									      " from launched.json: " + reason}}));
		closeLaunchedPrograms();
		runEventsFor(200);
		for (pid_t witness : witnesses) {
			EXPECT_TRUE(isAlive(witness)) << witness;
			EXPECT_FALSE(termPending(witness)) << witness;
		}
		EXPECT_TRUE(readLaunchedFile(file()).value().empty()) << "the record is dropped";
		stopKeepingLaunchedState();
	}

	std::string program;
};

// A same-user process with the right start time is not Quickmuster's when it runs another executable than recorded,
// and a record from before executables were recorded cannot be checked.
TEST_F(ForgedRecords, AProcessOfAnotherExecutableOrARecordWithoutOneIsNotTakenBack)
{
	setUpLoadout();
	const std::string other =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("other"), uniqueName("other"));
	const pid_t stranger = startStranger({other});
	const pid_t same = startStranger({program});

	expectRefused(forgedFor(stranger, program), "it runs another executable than recorded", {stranger});
	expectRefused(forgedFor(same, std::string()), "the record names no executable", {same});
	killStranger(stranger);
	killStranger(same);
}

TEST_F(ForgedRecords, AnotherUsersProcessIsNotTakenBack)
{
	if (getuid() != 0)
		GTEST_SKIP() << "starting a process as another user needs root";
	setUpLoadout();
	// The other user must reach the program in the scratch folder.
	chmod(scratch.path.c_str(), 0755);
	chmod((scratch.path + "/bin").c_str(), 0755);
	const pid_t theirs = startStranger({"/usr/bin/setpriv", std::string("--reuid=") + otherUser,
					    std::string("--regid=") + otherUser, "--clear-groups", program});
	ASSERT_TRUE(waitFor([&] { return firstArgument(theirs) == program; }));
	expectRefused(forgedFor(theirs, executableOf(theirs)), "it belongs to another user", {theirs});
	killStranger(theirs);
}

// Runs the next test as process 3 of a pid namespace of its own, under two shells: process 1 and OBS's parent.
TEST(ForgedRecordsInOwnPidNamespace, NoRecordOfProcess1OrOfObsOrItsAncestorsIsTakenBack)
{
	const std::string output = (std::filesystem::temp_directory_path() / uniqueName("namespace-run.txt")).string();
	const std::vector<std::string> unshare = {"/usr/bin/unshare", "--user",       "--map-root-user", "--pid",
						  "--fork",           "--mount-proc", "--kill-child"};
	std::vector<std::string> probe = unshare;
	probe.push_back("/bin/true");
	if (run(probe, output) != 0) {
		const std::string why = readText(output);
		std::remove(output.c_str());
		GTEST_SKIP() << "no pid namespace of its own: " << why;
	}
	std::vector<std::string> command = unshare;
	command.insert(command.end(), {"/bin/sh", "-c", "/bin/sh -c '\"$0\" \"$@\"; exit $?' \"$0\" \"$@\"; exit $?",
				       executableOf(getpid()), "--gtest_also_run_disabled_tests",
				       "--gtest_filter=ForgedRecordsAsProcess3.DISABLED_*"});
	const int status = run(command, output);
	const std::string text = readText(output);
	std::remove(output.c_str());
	EXPECT_EQ(status, 0) << text;
	EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// Only ever run by the test above. Without the checks, the record of process 1 would have "Quit Apps" signal every
// process here, the test itself included.
class ForgedRecordsAsProcess3 : public ForgedRecords {};

TEST_F(ForgedRecordsAsProcess3, DISABLED_NoneOfProcess1ObsItsAncestorsOrADaemonOfProcess1IsSignalled)
{
	ASSERT_EQ(getpid(), 3) << "run through ForgedRecordsInOwnPidNamespace";
	ASSERT_EQ(getppid(), 2);
	setUpLoadout();
	// A daemon of the user: started by a process that exits at once, so that process 1 takes it over.
	const pid_t starter = fork();
	if (starter == 0) {
		if (fork() == 0) {
			execl(QUICKMUSTER_SLEEP_HELPER, QUICKMUSTER_SLEEP_HELPER, nullptr);
			_exit(127);
		}
		_exit(0);
	}
	waitpid(starter, nullptr, 0);
	pid_t daemon = 0;
	ASSERT_TRUE(waitFor([&] {
		for (pid_t pid : processesStartedAs(QUICKMUSTER_SLEEP_HELPER)) {
			ProcStat stat;
			if (readProcStat(pid, stat) && stat.parent == 1)
				daemon = pid;
		}
		return daemon != 0;
	}));

	const std::vector<pid_t> witnesses = {2, daemon};
	expectRefused(forgedFor(1, executableOf(1)), "it is process 1", witnesses);
	expectRefused(forgedFor(getpid(), executableOf(getpid())), "it is OBS itself", witnesses);
	expectRefused(forgedFor(2, executableOf(2)), "it is an ancestor of OBS", witnesses);
	expectRefused(forgedFor(daemon, program), "it runs another executable than recorded", witnesses);
	kill(daemon, SIGKILL);
}

// A dead launcher's session id given to a new session: its leader has the id as its own pid. Though the record names a
// member of it by its true id and start time, nothing of that session is taken back or signalled.
TEST_F(ForgedRecords, ASessionWhoseIdNamesANewLeaderIsNotTakenBack)
{
	setUpLoadout();
	// Not a group leader, setsid makes the shell lead a session of its own pid at once.
	const pid_t leader = startStranger({"/usr/bin/setsid", "/bin/sh", "-c", "\"$0\" & wait", program}, {}, false);
	ASSERT_TRUE(pollFor([leader] { return childrenOf(leader).size() == 1; }));
	const pid_t member = childrenOf(leader).front();
	const pid_t gone = startStranger({"/bin/true"});
	waitpid(gone, nullptr, 0);

	LaunchedRecord record = forgedFor(member, std::string());
	record.processId = static_cast<std::uint32_t>(gone);
	record.sessionId = static_cast<std::uint32_t>(leader);
	record.members = {{static_cast<std::uint32_t>(member), startedOf(member), std::string()}};
	ASSERT_TRUE(writeLaunchedFile(file(), {record}));
	log.lines.clear();
	keepLaunchedProgramsIn(launchedFileStore(file()));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
			    LogLine{LOG_INFO, "Not taking back process " + std::to_string(leader) +
						      " from launched.json: its session id now names another process"}),
		  log.lines.end());
	closeLaunchedPrograms();
	runEventsFor(200);
	for (pid_t witness : {leader, member}) {
		EXPECT_TRUE(isAlive(witness)) << witness;
		EXPECT_FALSE(termPending(witness)) << witness;
	}
	stopKeepingLaunchedState();
	kill(member, SIGKILL);
	killStranger(leader);
}
