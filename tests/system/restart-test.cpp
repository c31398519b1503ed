// Restarting real programs: a program that keeps failing is started again after each wait of its series and given up
// on after its sixth end; which ends call for a restart; an end asked for during the wait starts nothing; every
// restart is a process of its own, recorded in launched.json.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "config/launched-file.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <QString>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <signal.h>

#include <util/base.h>

namespace {

struct Start {
	pid_t pid;
	double at; // seconds of the wall clock
};

class SystemRestarts : public SystemTest {
protected:
	void TearDown() override
	{
		stopKeepingLaunchedState();
		SystemTest::TearDown();
	}

	// A script that notes each of its starts, and on its first start what firstRun says; then what later says.
	std::string program(const std::string &firstRun, const std::string &later)
	{
		starts = scratch.path + "/" + uniqueName("starts");
		return scratch.write(scratch.folder("programs"), uniqueName("bot"),
				     "#!/bin/sh\necho \"$$ $(date +%s.%N)\" >>\"" + starts + "\"\nif [ \"$(wc -l <\"" +
					     starts + "\")\" -eq 1 ]; then\n:\n" + firstRun + "\nfi\n" + later + "\n",
				     0755);
	}

	std::vector<Start> startsSoFar() const
	{
		std::vector<Start> seen;
		std::ifstream file(starts);
		Start start{};
		while (file >> start.pid >> start.at)
			seen.push_back(start);
		return seen;
	}

	static EntryStatus status() { return entryStatuses(*Config::instance().findLoadout("System test")).front(); }

	bool launch(const std::string &path, const char *restart)
	{
		ProgramEntry entry = entryFor(path);
		entry.restart = restart;
		return launchAll({entry});
	}

	std::string starts;
};

} // namespace

TEST_F(SystemRestarts, AFailingProgramIsRestartedAfterEachWaitAndGivenUpOnAfterItsSixthEnd)
{
	const QString file = QString::fromStdString(scratch.path + "/launched.json");
	keepLaunchedProgramsIn(launchedFileStore(file));
	const std::string path = program("", "sleep 0.5\nexit 1");
	ASSERT_TRUE(launch(path, "onFailure"));

	ASSERT_TRUE(waitFor([&] { return startsSoFar().size() == 2; }));
	const pid_t restarted = startsSoFar()[1].pid;
	const std::vector<LaunchedRecord> records = readLaunchedFile(file).value_or(std::vector<LaunchedRecord>());
	EXPECT_TRUE(std::any_of(records.begin(), records.end(), [restarted](const LaunchedRecord &record) {
		return record.processId == static_cast<platform::ProcessId>(restarted);
	})) << "the restarted process is in launched.json";

	ASSERT_TRUE(waitFor([] { return status().state == ProgramState::Failed; }, 90000)) << wireName(status().state);
	EXPECT_EQ(status().reason, "ended 6 times in 10 minutes; not restarted again");
	runEventsFor(1500);
	const std::vector<Start> seen = startsSoFar();
	ASSERT_EQ(seen.size(), 6u) << "five restarts, then no more";
	for (std::size_t restart = 1; restart < seen.size(); restart++) {
		// The run of half a second, then the wait of that restart.
		const double wait = 0.5 + double(1 << (restart - 1));
		const double gap = seen[restart].at - seen[restart - 1].at;
		EXPECT_GE(gap, wait) << "restart " << restart;
		EXPECT_LT(gap, wait + 3) << "restart " << restart;
		EXPECT_NE(seen[restart].pid, seen[restart - 1].pid);
	}
	EXPECT_EQ(registry().launchedProcesses.size(), 6u);
	const std::string name = entryFor(path).executable;
	std::vector<std::string> restartLines;
	for (const LogLine &line : log.lines) {
		if (line.text.rfind("Restarting ", 0) == 0)
			restartLines.push_back(line.text);
	}
	EXPECT_EQ(restartLines, (std::vector<std::string>{"Restarting '" + name + "' in 1 s (1 of 5)",
							  "Restarting '" + name + "' in 2 s (2 of 5)",
							  "Restarting '" + name + "' in 4 s (3 of 5)",
							  "Restarting '" + name + "' in 8 s (4 of 5)",
							  "Restarting '" + name + "' in 16 s (5 of 5)"}));
}

TEST_F(SystemRestarts, WhichEndsAreRestarted)
{
	struct Case {
		const char *what;
		const char *restart;
		const char *firstRun;
		bool killed; // by the test, from outside
		std::size_t starts;
	};
	const Case cases[] = {
		{"always, after a clean exit", "always", "sleep 0.3\nexit 0", false, 2},
		{"onFailure, after a clean exit", "onFailure", "sleep 0.3\nexit 0", false, 1},
		{"onFailure, killed by a signal it was not sent by Quickmuster", "onFailure", "", true, 2},
		{"never, after a failure", "never", "exit 3", false, 1},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		// Later starts stay, so that a second restart cannot come.
		ASSERT_TRUE(launch(program(test.firstRun, "exec sleep 30"), test.restart));
		ASSERT_TRUE(waitFor([&] { return startsSoFar().size() == 1; }));
		if (test.killed) {
			ASSERT_TRUE(waitFor([&] { return firstArgument(startsSoFar()[0].pid) == "sleep"; }));
			kill(startsSoFar()[0].pid, SIGKILL);
		}
		ASSERT_TRUE(waitFor([&] { return startsSoFar().size() == test.starts; }));
		runEventsFor(2000);
		EXPECT_EQ(startsSoFar().size(), test.starts);
		EXPECT_NE(status().state, ProgramState::Restarting);
		closeLaunchedPrograms();
		ASSERT_TRUE(waitFor([] { return processesBeingEnded().empty(); }));
	}
}

TEST_F(SystemRestarts, AnEndAskedForDuringTheWaitStartsNothing)
{
	struct Case {
		const char *what;
		std::function<void()> end;
	};
	const Case cases[] = {
		{"Quit Apps", [] { closeLaunchedPrograms(); }},
		{"Stop on its row", [] { closeEntryAt(0, 0); }},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		ASSERT_TRUE(launch(program("", "exit 1"), "onFailure"));
		ASSERT_TRUE(waitFor([] { return status().state == ProgramState::Restarting; }));
		EXPECT_EQ(status().restart, 1);
		test.end();
		runEventsFor(2500);
		EXPECT_EQ(startsSoFar().size(), 1u) << "no new process";
		EXPECT_NE(status().state, ProgramState::Restarting);
	}
}

// A launcher that leaves its program in its session and exits has not ended: its program's end is what restarts it.
TEST_F(SystemRestarts, ALauncherHasEndedOnlyOnceItsSessionHas)
{
	const std::string launcher = QUICKMUSTER_LAUNCHER_SCRIPT;
	ASSERT_TRUE(launch(launcher, "always"));
	const pid_t leader = static_cast<pid_t>(platform::processId(registry().launchedProcesses.front()));
	ASSERT_TRUE(waitFor([&] { return isGone(leader) && sessionMembers(leader).size() == 1; }));
	runEventsFor(2000);
	EXPECT_EQ(registry().launchedProcesses.size(), 1u) << "not restarted while what it left runs";

	kill(sessionMembers(leader).front(), SIGKILL);
	ASSERT_TRUE(waitFor([] { return registry().launchedProcesses.size() == 2; }));
	// The restarted launcher leaves its program as the first did; the test's end then ends what it left.
	const pid_t again = static_cast<pid_t>(platform::processId(registry().launchedProcesses.back()));
	ASSERT_TRUE(waitFor([&] { return isGone(again) && sessionMembers(again).size() == 1; }));
	const std::string name = launcher.substr(launcher.rfind('/') + 1);
	EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
			     LogLine{LOG_INFO, "Restarting '" + name + "' in 1 s (1 of 5)"}),
		  1);
}
