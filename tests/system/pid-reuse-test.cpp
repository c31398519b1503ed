#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

// Runs as the first process of a pid namespace of its own (see CMakeLists.txt), where the next id can be chosen
// through ns_last_pid; there it is also the parent of every orphan and reaps them.
class PidReuse : public SystemTest {
protected:
	void SetUp() override
	{
		if (getpid() != 1) {
			if (const char *refusal = std::getenv("QUICKMUSTER_NAMESPACES_REFUSED"))
				GTEST_SKIP()
					<< "forcing an id onto a process needs a pid namespace of its own, and this "
					   "machine refuses one: "
					<< refusal;
			FAIL() << "run me as: in-own-namespaces --pid --fork --mount-proc -- <test>";
		}
		SystemTest::SetUp();
	}
	void TearDown() override
	{
		closeLaunchedPrograms();
		for (pid_t pid : childrenOf(getpid())) {
			if (isAlive(pid))
				kill(pid, SIGKILL);
		}
		EXPECT_TRUE(waitFor([] {
			while (waitpid(-1, nullptr, WNOHANG) > 0) {
			}
			return childrenOf(getpid()).empty();
		}));
		Config::instance().loadouts.clear();
	}

	// Starts a program as a stranger under exactly the given id, or returns 0.
	static pid_t startWithId(pid_t id, const std::string &program)
	{
		return startWithId(id, std::vector<std::string>{program});
	}
	static pid_t startWithId(pid_t id, const std::vector<std::string> &argv, bool ownGroup = true)
	{
		std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1 << std::flush;
		const pid_t pid = startStranger(argv, {}, ownGroup);
		if (pid != id)
			killStranger(pid);
		return pid == id ? pid : 0;
	}

	// A launched program that exits at once, once it has been reaped; its handle is the registry's.
	platform::ProcessHandle launchAndReap(const std::string &name)
	{
		const std::string ours = scratch.install(QUICKMUSTER_PROBE_HELPER, scratch.folder("ours"), name);
		if (!launchAll({entryFor(ours)}))
			return nullptr;
		const platform::ProcessHandle handle = registry().launchedProcesses.at(0);
		const pid_t id = static_cast<pid_t>(platform::processId(handle));
		if (!waitFor([&] { return isGone(id); }) || platform::idStillReserved(handle))
			return nullptr;
		return handle;
	}
};

// A launched program ends and is reaped; a stranger of the same name then gets its id and starts children of its
// own. Closing the registry must touch none of them: the pidfd still names the ended program, and once it is reaped
// its id no longer vouches for anyone's parent.
TEST_F(PidReuse, StrangerGivenTheIdOfAnEndedProgramIsNeverTerminated)
{
	const std::string name = uniqueName("relay");
	const std::string ours = scratch.install(QUICKMUSTER_PROBE_HELPER, scratch.folder("ours"), name);
	const std::string theirs = scratch.install(QUICKMUSTER_TREE_HELPER, scratch.folder("theirs"), name);
	ASSERT_TRUE(launchAll({entryFor(ours)}));
	const platform::ProcessHandle handle = registry().launchedProcesses.at(0);
	const pid_t id = static_cast<pid_t>(platform::processId(handle));
	ASSERT_TRUE(waitFor([&] { return isGone(id); }));
	ASSERT_FALSE(platform::idStillReserved(handle));

	const pid_t stranger = startWithId(id, theirs);
	ASSERT_EQ(stranger, id) << "the id could not be given to another process";
	std::vector<pid_t> family{stranger};
	ASSERT_TRUE(waitFor([&] {
		family.resize(1);
		while (family.size() < 3) {
			const std::vector<pid_t> below = childrenOf(family.back());
			if (below.size() != 1)
				return false;
			family.push_back(below[0]);
		}
		return true;
	}));
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.texts(), std::vector<std::string>{alreadyEndedLine(handle)});
	for (pid_t pid : family) {
		EXPECT_TRUE(isAlive(pid)) << pid;
		EXPECT_FALSE(termPending(pid)) << pid;
	}
	killStranger(stranger);
}

// As daemons start: a stranger given the reaped program's id calls setsid, so that id now names a new session, forks
// the daemon into it and exits. The daemon is then a session member with its parent outside the session, as a helper
// left behind by a launcher script is; but it started after our program was reaped, and is spared.
TEST_F(PidReuse, DaemonLeftInANewSessionUnderTheIdOfAnEndedProgramIsNeverTerminated)
{
	const platform::ProcessHandle handle = launchAndReap(uniqueName("relay"));
	ASSERT_NE(handle, nullptr);
	const pid_t id = static_cast<pid_t>(platform::processId(handle));
	const std::string daemon =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("theirs"), uniqueName("daemon"));

	// Not a group leader, or setsid would fork before it makes the session.
	const pid_t stranger = startWithId(id, {"/usr/bin/setsid", "/bin/sh", "-c", "\"$0\" & exit 0", daemon}, false);
	ASSERT_EQ(stranger, id) << "the id could not be given to another process";
	ASSERT_EQ(waitpid(stranger, nullptr, 0), stranger);
	pid_t left = 0;
	ASSERT_TRUE(waitFor([&] {
		for (pid_t pid : sessionMembers(id)) {
			if (isAlive(pid) && firstArgument(pid) == daemon)
				left = pid;
		}
		return left != 0;
	}));
	ProcStat stat;
	ASSERT_TRUE(readProcStat(left, stat));
	ASSERT_EQ(stat.session, id);
	ASSERT_EQ(stat.parent, getpid()) << "the daemon should have been handed to the namespace's first process";
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.texts(), std::vector<std::string>{alreadyEndedLine(handle)});
	runEventsFor(100);
	EXPECT_TRUE(isAlive(left));
	EXPECT_FALSE(termPending(left));
	killStranger(left);
}
