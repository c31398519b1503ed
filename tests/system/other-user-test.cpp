// Several users on one machine: another user's program of the same name (root's xeyes, another account's bot) is
// theirs. It does not count as running, and the closer never reaches it, not even inside a launched program's session.
// Starting a process as another user takes root; elsewhere these tests are skipped.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <util/base.h>

namespace {

const char *const otherUser = "65534";

// The first field of the "Uid:" line: the real user.
std::string realUser(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	for (std::string line; std::getline(status, line);) {
		if (line.rfind("Uid:", 0) == 0)
			return line.substr(5, line.find('\t', 5) - 5);
	}
	return {};
}

// Ends the stranger whatever the test's outcome, so that a failure leaves no zombie behind for the next test.
struct Stranger {
	pid_t pid;
	~Stranger() { killStranger(pid); }
};

} // namespace

class OtherUsers : public SystemTest {
protected:
	void SetUp() override
	{
		if (getuid() != 0)
			GTEST_SKIP() << "starting a process as another user needs root";
		SystemTest::SetUp();
		// The other user must reach the programs in the scratch folder.
		chmod(scratch.path.c_str(), 0755);
	}

	// The program, started as the other user; 0 when that could not be done.
	pid_t startAsOtherUser(const std::vector<std::string> &argv)
	{
		std::vector<std::string> command{"/usr/bin/setpriv", std::string("--reuid=") + otherUser,
						 std::string("--regid=") + otherUser, "--clear-groups"};
		command.insert(command.end(), argv.begin(), argv.end());
		const pid_t pid = startStranger(command);
		if (pid <= 0 || !waitFor([&] { return firstArgument(pid) == argv[0]; }) || realUser(pid) != otherUser) {
			killStranger(pid);
			return 0;
		}
		return pid;
	}
};

TEST_F(OtherUsers, AnotherUsersProgramOfTheSameNameDoesNotCountAsRunning)
{
	const std::string name = uniqueName("shared-bot");
	const std::string theirs = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("theirs"), name);
	const std::string ours = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("ours"), name);
	const Stranger stranger{startAsOtherUser({theirs})};
	ASSERT_GT(stranger.pid, 0) << "could not start a program as user " << otherUser;

	EXPECT_FALSE(isProcessRunning(name));
	ASSERT_TRUE(launchAll({entryFor(ours)}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(log.texts(), std::vector<std::string>{launchedLine(name, registry().launchedProcesses[0])});
	EXPECT_TRUE(isProcessRunning(name)) << "our own one runs";

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
	EXPECT_TRUE(isAlive(stranger.pid));
	EXPECT_FALSE(termPending(stranger.pid));
}

// A launcher script leaves one helper of ours and one it started as another user in its session, then exits.
TEST_F(OtherUsers, AnotherUsersProcessInALaunchedProgramsSessionIsLeftAlone)
{
	const std::string folder = scratch.folder("programs");
	const std::string helper = scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("helper"));
	const std::string script =
		scratch.write(folder, uniqueName("start-both.sh"),
			      "#!/bin/sh\n( \"" + helper + "\" & )\n( /usr/bin/setpriv --reuid=" + otherUser +
				      " --regid=" + otherUser + " --clear-groups \"" + helper + "\" & )\nexit 0\n",
			      0755);
	ASSERT_TRUE(launchAll({entryFor(script)}));
	const pid_t session = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	pid_t ours = 0;
	pid_t theirs = 0;
	ASSERT_TRUE(waitFor([&] {
		for (pid_t pid : sessionMembers(session)) {
			if (isAlive(pid) && firstArgument(pid) == helper)
				(realUser(pid) == otherUser ? theirs : ours) = pid;
		}
		return ours != 0 && theirs != 0 && isGone(session);
	}));
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return !isAlive(ours); }));
	EXPECT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
	EXPECT_TRUE(isAlive(theirs));
	EXPECT_FALSE(termPending(theirs));
	kill(theirs, SIGKILL);
}
