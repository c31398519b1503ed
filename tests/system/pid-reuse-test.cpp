#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// Runs as the first process of a pid namespace of its own (see CMakeLists.txt), where the next id can be chosen
// through ns_last_pid; there it is also the parent of every orphan and reaps them.
class PidReuse : public SystemTest {
protected:
	void SetUp() override
	{
		ASSERT_EQ(getpid(), 1)
			<< "run me as: unshare --pid --fork --mount-proc <test> --gtest_filter=PidReuse.*";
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
		std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1 << std::flush;
		const pid_t pid = startStranger({program});
		if (pid != id)
			killStranger(pid);
		return pid == id ? pid : 0;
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
	const platform::ProcessHandle handle = launchedProcesses.at(0);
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
