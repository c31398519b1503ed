// Programs that take their time to end, or refuse to: the closer asks with SIGTERM and returns at once, forces what is
// still there once the grace period is over, and writes each line when its process has really ended.
#include "log-witness.hpp"
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/end-watch.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <sys/stat.h>

#include <util/base.h>

class Ending : public SystemTest {
protected:
	// A script that answers SIGTERM with action and otherwise waits without any child of its own; it notes "ready"
	// once its trap is set, and the test waits for that.
	std::string script(const std::string &base, const std::string &action)
	{
		const std::string folder = scratch.folder("programs");
		const std::string name = uniqueName(base);
		mkfifo((folder + "/" + name + ".fifo").c_str(), 0600);
		return scratch.write(folder, name,
				     "#!/bin/sh\ntrap '" + action +
					     "' TERM\necho ready >>\"$0.record\"\n"
					     "while :; do read line <\"$0.fifo\"; done 2>/dev/null\n",
				     0755);
	}

	static std::string record(const std::string &program) { return readFile(program + ".record"); }

	static bool ready(const std::string &program) { return record(program).rfind("ready\n", 0) == 0; }

	static pid_t pidOf(platform::ProcessHandle handle) { return static_cast<pid_t>(platform::processId(handle)); }

	static std::string state(pid_t pid) { return isAlive(pid) ? "running" : "ended"; }
};

TEST_F(Ending, AProgramThatIgnoresTermIsForcedAfterTheGracePeriodAndLoggedOnceGone)
{
	const std::string program = script("stubborn", "echo asked >>\"$0.record\"");
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const platform::ProcessHandle handle = registry().launchedProcesses.at(0);
	const pid_t pid = pidOf(handle);
	ASSERT_TRUE(waitFor([&] { return ready(program); }));
	LogWitness witness([pid] { return state(pid); });
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(log.lines.empty()) << log.lines.at(0).text;
	EXPECT_TRUE(isAlive(pid)) << "the close waited for the program";
	EXPECT_TRUE(waitFor([&] { return record(program) == "ready\nasked\n"; })) << record(program);
	EXPECT_TRUE(isAlive(pid)) << "it ignores SIGTERM";

	ASSERT_TRUE(waitFor([&] { return !log.lines.empty(); }));
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminatedLine(handle)}}));
	EXPECT_EQ(witness.when(terminatedLine(handle)), "ended");
	EXPECT_TRUE(processesBeingEnded().empty());
}

// Asked in launch order, the slow one first; the lines come in the order they ended.
TEST_F(Ending, LinesComeInTheOrderTheProgramsEnded)
{
	const std::string slow = script("slow", "sleep 0.3; exit 0");
	const std::string quick =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("programs"), uniqueName("quick"));
	ASSERT_TRUE(launchAll({entryFor(slow), entryFor(quick)}));
	const std::vector<platform::ProcessHandle> handles = registry().launchedProcesses;
	ASSERT_EQ(handles.size(), 2u);
	const pid_t slowPid = pidOf(handles[0]);
	const pid_t quickPid = pidOf(handles[1]);
	ASSERT_TRUE(waitFor([&] { return ready(slow); }));
	LogWitness witness([=] { return "slow " + state(slowPid) + ", quick " + state(quickPid); });
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	ASSERT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
	EXPECT_EQ(log.texts(), (std::vector<std::string>{terminatedLine(handles[1]), terminatedLine(handles[0])}));
	EXPECT_EQ(witness.when(terminatedLine(handles[1])), "slow running, quick ended");
	EXPECT_EQ(witness.when(terminatedLine(handles[0])), "slow ended, quick ended");
}

// "Launch Apps" right after "Quit Apps": the program still on its way out does not count as running.
TEST_F(Ending, AProgramBeingEndedIsStartedAgainAtOnce)
{
	const std::string program = script("restarted", "echo asked >>\"$0.record\"");
	const std::string executable = entryFor(program).executable;
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const platform::ProcessHandle old = registry().launchedProcesses.at(0);
	ASSERT_TRUE(waitFor([&] { return ready(program); }));
	EXPECT_TRUE(closeLaunchedPrograms());
	ASSERT_TRUE(waitFor([&] { return record(program) == "ready\nasked\n"; }));
	log.lines.clear();

	ASSERT_TRUE(launchAll({entryFor(program)}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	const platform::ProcessHandle again = registry().launchedProcesses[0];
	EXPECT_EQ(log.texts(), std::vector<std::string>{launchedLine(executable, again)});
	EXPECT_TRUE(isAlive(pidOf(old)));

	ASSERT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
	EXPECT_EQ(log.lines[1], (LogLine{LOG_INFO, terminatedLine(old)}));
	EXPECT_TRUE(isAlive(pidOf(again)));
	EXPECT_TRUE(isProcessRunning(executable));
}
