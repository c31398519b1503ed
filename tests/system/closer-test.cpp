#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <signal.h>
#include <util/base.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace {

// The three levels of a running tree helper, root first, once each of them is ready for SIGTERM.
std::vector<pid_t> treeOf(pid_t root)
{
	std::vector<pid_t> levels{root};
	const bool ready = waitFor([&] {
		levels.resize(1);
		while (levels.size() < 3) {
			const std::vector<pid_t> below = childrenOf(levels.back());
			if (below.size() != 1 || !blocksTerm(below[0]))
				return false;
			levels.push_back(below[0]);
		}
		return blocksTerm(root);
	});
	return ready ? levels : std::vector<pid_t>{};
}

bool allEnded(const std::vector<pid_t> &pids)
{
	return std::all_of(pids.begin(), pids.end(), [](pid_t pid) { return !isAlive(pid); });
}

std::vector<std::string> sortedLines(const std::string &text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	std::sort(lines.begin(), lines.end());
	return lines;
}

} // namespace

class Closing : public SystemTest {
protected:
	std::string install(const std::string &helper, const std::string &base)
	{
		return scratch.install(helper, scratch.folder("programs"), uniqueName(base));
	}

	pid_t pidOf(platform::ProcessHandle handle) { return static_cast<pid_t>(platform::processId(handle)); }
};

TEST_F(Closing, RegistryHoldsTheHandlesInLaunchOrder)
{
	const std::vector<std::string> programs = {install(QUICKMUSTER_SLEEP_HELPER, "first"),
						   install(QUICKMUSTER_SLEEP_HELPER, "second"),
						   install(QUICKMUSTER_SLEEP_HELPER, "third")};
	ASSERT_TRUE(launchAll({entryFor(programs[0]), entryFor(programs[1]), entryFor(programs[2])}));

	ASSERT_EQ(registry().launchedProcesses.size(), 3u);
	std::vector<std::string> expected;
	for (size_t i = 0; i < programs.size(); i++) {
		const pid_t pid = pidOf(registry().launchedProcesses[i]);
		EXPECT_EQ(processesStartedAs(programs[i]), std::vector<pid_t>{pid}) << programs[i];
		expected.push_back(launchedLine(entryFor(programs[i]).executable, registry().launchedProcesses[i]));
	}
	EXPECT_EQ(log.texts(), expected);
}

class ClosingTrees : public Closing, public ::testing::WithParamInterface<const char *> {};

// The tree helper records, at each level, whether the level below had already been told to end. Names with
// parentheses and spaces show that /proc/PID/stat is read after the command name, whatever that holds.
TEST_P(ClosingTrees, EndsAThreeLevelTreeDeepestFirst)
{
	const std::string record = scratch.path + "/tree.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_TREE_RECORD", record);
	const std::string program = install(QUICKMUSTER_TREE_HELPER, GetParam());
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const platform::ProcessHandle root = registry().launchedProcesses.at(0);
	EXPECT_EQ(log.texts(), std::vector<std::string>{launchedLine(entryFor(program).executable, root)});
	const std::vector<pid_t> tree = treeOf(pidOf(root));
	ASSERT_EQ(tree.size(), 3u);
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(registry().launchedProcesses.empty());
	// Each line comes as its process ends; which of the three ends first is the system's to say.
	ASSERT_TRUE(waitFor([&] { return log.lines.size() == 3; })) << log.lines.size();
	const std::vector<std::string> lines = log.texts();
	EXPECT_EQ(std::count(lines.begin(), lines.end(), terminatedLine(root)), 1);
	for (const LogLine &line : log.lines) {
		EXPECT_EQ(line.level, LOG_INFO);
		EXPECT_EQ(line.text.rfind("Successfully terminated process (handle: ", 0), 0u) << line.text;
	}
	// Child and grandchild handles are open at the same time, so the three values are distinct.
	EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 3u);

	ASSERT_TRUE(waitFor([&] { return allEnded(tree) && sortedLines(readFile(record)).size() == 3; }));
	EXPECT_EQ(sortedLines(readFile(record)),
		  (std::vector<std::string>{"0 after-below", "1 after-below", "2 deepest"}));
}

INSTANTIATE_TEST_SUITE_P(System, ClosingTrees, ::testing::Values("tree", "bot) 1 2 (x"));

namespace {

struct EndedEarly {
	const char *what;
	const char *helper;
	// Killed by the test after the launch and not yet reaped when the close begins; otherwise it ends by itself.
	bool zombieAtClose;
};

void PrintTo(const EndedEarly &row, std::ostream *out)
{
	*out << row.what;
}

} // namespace

class EndedBeforeTheClose : public Closing, public ::testing::WithParamInterface<EndedEarly> {};

// A program that ended before the close is reported as ended, not as a failure; everything after it is still ended.
TEST_P(EndedBeforeTheClose, IsLoggedAndTheRestIsStillEnded)
{
	const EndedEarly &row = GetParam();
	const std::string quitter = install(row.helper, "quitter");
	const std::string tree = install(QUICKMUSTER_TREE_HELPER, "tree");
	const std::string sleeper = install(QUICKMUSTER_SLEEP_HELPER, "sleeper");
	ASSERT_TRUE(launchAll({entryFor(quitter), entryFor(tree), entryFor(sleeper)}));
	ASSERT_EQ(registry().launchedProcesses.size(), 3u);
	const std::vector<platform::ProcessHandle> handles = registry().launchedProcesses;
	const pid_t quitterPid = pidOf(handles[0]);
	const pid_t sleeperPid = pidOf(handles[2]);
	const std::vector<pid_t> treePids = treeOf(pidOf(handles[1]));
	ASSERT_EQ(treePids.size(), 3u);
	if (row.zombieAtClose) {
		kill(quitterPid, SIGKILL);
		ASSERT_TRUE(pollFor([&] { return isZombie(quitterPid); })) << row.what;
		ASSERT_TRUE(platform::idStillReserved(handles[0]));
	} else {
		ASSERT_TRUE(waitFor([&] { return isGone(quitterPid); })) << row.what;
		ASSERT_FALSE(platform::idStillReserved(handles[0]));
	}
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms()) << row.what;
	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_EQ(log.lines.at(0), (LogLine{LOG_INFO, alreadyEndedLine(handles[0])})) << row.what;
	ASSERT_TRUE(waitFor([&] { return log.lines.size() == 5; })) << row.what;
	const std::vector<std::string> lines = log.texts();
	for (const platform::ProcessHandle handle : {handles[1], handles[2]})
		EXPECT_EQ(std::count(lines.begin(), lines.end(), terminatedLine(handle)), 1) << row.what;
	EXPECT_TRUE(waitFor([&] { return allEnded(treePids) && !isAlive(sleeperPid); }));
}

INSTANTIATE_TEST_SUITE_P(System, EndedBeforeTheClose,
			 ::testing::Values(EndedEarly{"a crash at once", QUICKMUSTER_CRASH_HELPER, false},
					   EndedEarly{"a normal exit at once", QUICKMUSTER_PROBE_HELPER, false},
					   EndedEarly{"killed, still a zombie", QUICKMUSTER_SLEEP_HELPER, true}));

TEST_F(Closing, ProgramWhoseDescendantsWereAlreadyKilled)
{
	ASSERT_TRUE(launchAll({entryFor(install(QUICKMUSTER_TREE_HELPER, "tree"))}));
	const platform::ProcessHandle root = registry().launchedProcesses.at(0);
	const std::vector<pid_t> tree = treeOf(pidOf(root));
	ASSERT_EQ(tree.size(), 3u);
	kill(tree[2], SIGKILL);
	kill(tree[1], SIGKILL);
	ASSERT_TRUE(waitFor([&] { return !isAlive(tree[1]) && !isAlive(tree[2]); }));
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return !log.lines.empty(); }));
	EXPECT_TRUE(waitFor([&] { return isGone(tree[0]); }));
	EXPECT_EQ(log.texts(), std::vector<std::string>{terminatedLine(root)});
}

// A launcher script that starts the real program in the background and exits leaves it in the script's session.
TEST_F(Closing, DescendantLeftBehindByAnExitedLauncherScript)
{
	ASSERT_TRUE(launchAll({entryFor(install(QUICKMUSTER_LAUNCHER_SCRIPT, "start-bot.sh"))}));
	const platform::ProcessHandle script = registry().launchedProcesses.at(0);
	const pid_t session = pidOf(script);
	pid_t orphan = 0;
	ASSERT_TRUE(waitFor([&] {
		for (pid_t pid : sessionMembers(session)) {
			if (pid != session && isAlive(pid) && firstArgument(pid) == QUICKMUSTER_SLEEP_HELPER)
				orphan = pid;
		}
		return orphan != 0 && isGone(session);
	}));
	ProcStat stat;
	ASSERT_TRUE(readProcStat(orphan, stat));
	EXPECT_NE(stat.parent, session) << "the background program should have lost its parent";
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	// The script had ended already; the orphan is logged once it has ended too.
	ASSERT_TRUE(waitFor([&] { return log.lines.size() == 2; }));
	EXPECT_EQ(log.lines[0], (LogLine{LOG_INFO, alreadyEndedLine(script)}));
	EXPECT_EQ(log.lines[1].text.rfind("Successfully terminated process (handle: ", 0), 0u) << log.lines[1].text;
	EXPECT_FALSE(isAlive(orphan));
}

// A program of the same name that the plug-in did not start is never touched: not when it ran before the launch (the
// launch is skipped), and not when it was started beside a launched one.
TEST_F(Closing, ProcessesOfTheSameNameThatAreNotOursSurvive)
{
	const std::string name = uniqueName("chat-bot");
	const std::string ours = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("ours"), name);
	const std::string theirs = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("theirs"), name);

	const pid_t before = startStranger({theirs});
	ASSERT_GT(before, 0);
	EXPECT_TRUE(launchAll({entryFor(ours)}));
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Program '" + name + "' is already running, skipping launch"});
	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_TRUE(closeLaunchedPrograms());
	killStranger(before);

	ASSERT_TRUE(launchAll({entryFor(ours)}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	const pid_t launched = pidOf(registry().launchedProcesses[0]);
	const pid_t beside = startStranger({theirs});
	ASSERT_GT(beside, 0);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(launched); }));
	EXPECT_TRUE(isAlive(beside));
	EXPECT_FALSE(termPending(beside));
	killStranger(beside);
}

// Real processes, Qt's event loop: a switched-off entry never starts, a delayed one only once its delay has passed,
// and one kept running outlives "Quit Apps" while the others end.
TEST_F(Closing, EntrySettingsHoldForRealProcesses)
{
	ProgramEntry off = entryFor(install(QUICKMUSTER_SLEEP_HELPER, "off"));
	off.enabled = false;
	ProgramEntry late = entryFor(install(QUICKMUSTER_SLEEP_HELPER, "late"));
	late.delay = 0.5;
	ProgramEntry kept = entryFor(install(QUICKMUSTER_SLEEP_HELPER, "kept"));
	kept.keepRunning = true;
	const ProgramEntry plain = entryFor(install(QUICKMUSTER_SLEEP_HELPER, "plain"));

	ASSERT_TRUE(launchAll({off, late, kept, plain}));
	ASSERT_EQ(registry().launchedProcesses.size(), 2u)
		<< "the delayed one waits, the switched-off one never starts";
	const pid_t keptPid = pidOf(registry().launchedProcesses[0]);
	const pid_t plainPid = pidOf(registry().launchedProcesses[1]);
	ASSERT_TRUE(waitFor([] { return registry().launchedProcesses.size() == 3u; }, 5000))
		<< "the delayed entry never started";
	const pid_t latePid = pidOf(registry().launchedProcesses[2]);
	EXPECT_EQ(processesStartedAs(late.path + "/" + late.executable), std::vector<pid_t>{latePid});
	EXPECT_TRUE(processesStartedAs(off.path + "/" + off.executable).empty());

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return allEnded({plainPid, latePid}); }));
	EXPECT_TRUE(isAlive(keptPid));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(pidOf(registry().launchedProcesses[0]), keptPid);
	// The fixture ends what is still registered, as the closer ends any program.
	kill(keptPid, SIGKILL);
	EXPECT_TRUE(waitFor([&] { return allEnded({keptPid}); }));
}
