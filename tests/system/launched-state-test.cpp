// launched.json against real processes and a real file: what an earlier run started is taken back only while it is
// the same process, and never what another boot, a reused id or another running instance owns.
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
#include <filesystem>
#include <iterator>

#include <signal.h>
#include <unistd.h>

#include <util/base.h>

class LaunchedState : public SystemTest {
protected:
	void TearDown() override
	{
		stopKeepingLaunchedState();
		SystemTest::TearDown();
	}

	QString file() const { return QString::fromStdString(scratch.path + "/launched.json"); }

	std::vector<LaunchedRecord> stored() const
	{
		return readLaunchedFile(file()).value_or(std::vector<LaunchedRecord>());
	}

	// As a run's load does it: takes back from the file, then keeps the registry there.
	void load()
	{
		const QString path = file();
		keepLaunchedProgramsIn(launchedFileStore(path));
	}

	// As an unload without autoclose leaves it: the programs run on, their handles are let go.
	static void unload()
	{
		saveLaunchedStateForNextRun();
		stopKeepingLaunchedState();
		releaseLaunchedProcesses();
	}

	static std::uint64_t startedOf(pid_t pid)
	{
		const platform::ProcessHandle handle = platform::openProcess(static_cast<platform::ProcessId>(pid));
		if (!platform::isValidHandle(handle))
			return 0;
		const std::uint64_t started = platform::startTime(handle);
		platform::closeHandle(handle);
		return started;
	}

	static std::vector<platform::ProcessId> registeredIds()
	{
		std::vector<platform::ProcessId> ids;
		for (platform::ProcessHandle handle : registry().launchedProcesses)
			ids.push_back(platform::processId(handle));
		return ids;
	}
};

// Records made by hand for a program the test started itself: as an earlier OBS, now gone, would have left them.
TEST_F(LaunchedState, OnlyTheSameProcessOfThisBootIsTakenBackAndOnlyWhileItsInstanceIsGone)
{
	const std::string program = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("bot"));
	const pid_t bot = startStranger({program});
	const pid_t otherObs = startStranger({QUICKMUSTER_SLEEP_HELPER});
	const std::uint64_t started = startedOf(bot);
	ASSERT_NE(started, 0u);
	const std::string boot = platform::bootId();
	ASSERT_EQ(boot.size(), 36u) << boot;

	const struct {
		const char *what;
		std::uint64_t started;
		std::string boot;
		pid_t obs;
		std::uint64_t obsStarted;
		bool takenBack;
		bool keptInFile;
	} cases[] = {
		{"the same process, its OBS gone", started, boot, getpid(), 1, true, true},
		{"its id reused by another process", started + 1, boot, getpid(), 1, false, false},
		{"another boot", started, "00000000-0000-0000-0000-000000000000", getpid(), 1, false, false},
		{"another instance that still runs", started, boot, otherObs, startedOf(otherObs), false, true},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		LaunchedRecord record;
		record.loadout = "System test";
		record.path = program.substr(0, program.rfind('/'));
		record.executable = program.substr(program.rfind('/') + 1);
		record.executablePath = std::filesystem::read_symlink("/proc/" + std::to_string(bot) + "/exe").string();
		record.processId = static_cast<std::uint32_t>(bot);
		record.started = test.started;
		record.bootId = test.boot;
		record.obsProcessId = static_cast<std::uint32_t>(test.obs);
		record.obsStarted = test.obsStarted;
		ASSERT_TRUE(writeLaunchedFile(file(), {record}));
		Config::instance().loadouts = {{"System test", {entryFor(program)}}};

		load();

		EXPECT_EQ(registeredIds(), test.takenBack ? std::vector<platform::ProcessId>{platform::ProcessId(bot)}
							  : std::vector<platform::ProcessId>{});
		EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(0).state,
			  test.takenBack ? ProgramState::Running : ProgramState::RunningNotOurs);
		const std::vector<LaunchedRecord> kept = stored();
		ASSERT_EQ(kept.size(), test.keptInFile ? 1u : 0u);
		if (test.keptInFile) {
			EXPECT_EQ(kept[0].processId, record.processId);
			EXPECT_EQ(kept[0].started, started);
			EXPECT_EQ(kept[0].bootId, boot);
		}
		unload();
		EXPECT_TRUE(isAlive(bot));
	}
	killStranger(bot);
	killStranger(otherObs);
}

// A program that re-executes itself under another name keeps its id and start time: taken back, it is not started
// again, and Quit Apps reaches it.
TEST_F(LaunchedState, AReExecutedProgramIsStartedOnceAcrossRunsAndEndedInTheNext)
{
	const std::string folder = scratch.folder("bin");
	const std::string inner = scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("inner"));
	const std::string wrapper =
		scratch.write(folder, uniqueName("wrapper"), "#!/bin/sh\nexec \"" + inner + "\"\n", 0755);
	load();
	ASSERT_TRUE(launchAll({entryFor(wrapper)}));
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	ASSERT_TRUE(waitFor([&] { return firstArgument(pid) == inner; }));
	ASSERT_EQ(stored().size(), 1u);
	unload();

	load();
	EXPECT_EQ(registeredIds(), std::vector<platform::ProcessId>{platform::ProcessId(pid)});
	log.lines.clear();
	EXPECT_TRUE(launchLoadout("System test"));
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Program '" + wrapper.substr(wrapper.rfind('/') + 1) +
							"' is already running, skipping launch"});
	EXPECT_EQ(processesStartedAs(inner).size(), 1u);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(pid); }));
	EXPECT_TRUE(stored().empty());
}

// A script that hands over to its program by exec a moment after it has been recorded: the record follows the
// executable while the program settles, so that after a crash, with no unload and no save since, the program is still
// taken back and not started again.
TEST_F(LaunchedState, AProgramThatReExecutesItselfAfterItsRecordIsTakenBackAfterACrash)
{
	const std::string folder = scratch.folder("bin");
	const std::string inner = scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("inner"));
	const std::string wrapper =
		scratch.write(folder, uniqueName("wrapper"), "#!/bin/sh\nsleep 0.3\nexec \"" + inner + "\"\n", 0755);
	load();
	ASSERT_TRUE(launchAll({entryFor(wrapper)}));
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	ASSERT_EQ(stored().size(), 1u);
	EXPECT_EQ(stored()[0].executablePath, std::filesystem::canonical("/bin/sh").string()) << "its interpreter";
	const std::string settled = std::filesystem::canonical(inner).string();
	EXPECT_TRUE(waitFor([&] { return !stored().empty() && stored()[0].executablePath == settled; }));

	// Killed: nothing more is written.
	stopKeepingLaunchedState();
	releaseLaunchedProcesses();
	load();
	EXPECT_EQ(registeredIds(), std::vector<platform::ProcessId>{platform::ProcessId(pid)});
	EXPECT_TRUE(launchLoadout("System test"));
	EXPECT_EQ(processesStartedAs(inner).size(), 1u) << "not started again";
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(pid); }));
}

// The launcher script leaves the sleep helper in its session and exits; its end records the helper, which the next
// run takes back and ends.
TEST_F(LaunchedState, AForkedAndExitedLaunchersProgramIsTakenBackThroughItsSession)
{
	load();
	ASSERT_TRUE(launchAll({entryFor(QUICKMUSTER_LAUNCHER_SCRIPT)}));
	const pid_t leader = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	std::vector<LaunchedRecord> records;
	pid_t helper = 0;
	ASSERT_TRUE(waitFor([&] {
		records = stored();
		for (const LaunchedRecord &record : records) {
			for (const LaunchedRecord::Member &member : record.members) {
				if (firstArgument(static_cast<pid_t>(member.processId)) == QUICKMUSTER_SLEEP_HELPER)
					helper = static_cast<pid_t>(member.processId);
			}
		}
		return helper != 0;
	}));
	ASSERT_EQ(records.size(), 1u);
	EXPECT_EQ(records[0].processId, static_cast<std::uint32_t>(leader));
	EXPECT_EQ(records[0].sessionId, static_cast<std::uint32_t>(leader));
	EXPECT_TRUE(isGone(leader));
	unload();

	load();
	EXPECT_EQ(registeredIds(), std::vector<platform::ProcessId>{platform::ProcessId(helper)});
	EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(0).state, ProgramState::Running);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(helper); }));
}

// A wrapper that stays beside its program, ended while OBS is down: the unload recorded what it had started, which the
// next run takes back and ends, and nothing else.
TEST_F(LaunchedState, WhatAWrapperStartedIsTakenBackWhenTheWrapperEndsWhileObsIsDown)
{
	const std::string folder = scratch.folder("bin");
	const std::string inner = scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("inner"));
	const std::string wrapper =
		scratch.write(folder, uniqueName("wrapper"), "#!/bin/sh\n\"" + inner + "\" &\nwait\n", 0755);
	load();
	ASSERT_TRUE(launchAll({entryFor(wrapper)}));
	const pid_t leader = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	std::vector<pid_t> program;
	ASSERT_TRUE(waitFor([&] { return (program = processesStartedAs(inner)).size() == 1; }));
	const pid_t stranger = startStranger({inner});
	unload();
	ASSERT_EQ(stored().size(), 1u);
	ASSERT_EQ(stored()[0].members.size(), 1u);
	EXPECT_EQ(stored()[0].members[0].processId, static_cast<std::uint32_t>(program[0]));

	kill(leader, SIGKILL);
	ASSERT_TRUE(waitFor([&] { return isGone(leader); }));
	load();
	EXPECT_EQ(registeredIds(), std::vector<platform::ProcessId>{platform::ProcessId(program[0])});
	EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(0).state, ProgramState::Running);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(program[0]); }));
	EXPECT_TRUE(isAlive(stranger));
	killStranger(stranger);
}

// Said once: the load replaces the file, so the next launch reads it without a word.
TEST_F(LaunchedState, AnUnreadableFileIsTakenAsEmptyAndLoggedOnce)
{
	scratch.write(scratch.path, "launched.json", "{ not json");
	load();
	EXPECT_TRUE(registry().launchedProcesses.empty());
	const std::vector<LogLine> unreadable = {{LOG_WARNING, "Launched programs file '" + file().toStdString() +
								       "' could not be read; taken as empty"}};
	EXPECT_EQ(log.lines, unreadable);

	const std::string program = scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("bot"));
	ASSERT_TRUE(launchAll({entryFor(program)}));
	std::vector<LogLine> warnings;
	std::copy_if(log.lines.begin(), log.lines.end(), std::back_inserter(warnings),
		     [](const LogLine &line) { return line.level <= LOG_WARNING; });
	EXPECT_EQ(warnings, unreadable);
	EXPECT_EQ(stored().size(), 1u);
	EXPECT_TRUE(closeLaunchedPrograms());
}

// A loadout renamed and saved while its program runs is recorded by its new name at once: after a crash the program is
// taken back as that loadout's, and its row there owns it.
TEST_F(LaunchedState, ARenamedLoadoutIsRecordedByItsNewNameAndTakenBackAsItsOwnAfterACrash)
{
	const std::string program =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("renamed"));
	load();
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	Loadout &loadout = Config::instance().loadouts.at(0);
	loadout.name = "Show";
	Config::announceChange();
	ASSERT_EQ(stored().size(), 1u);
	EXPECT_EQ(stored()[0].loadout, "Show");

	// A crash: nothing more is written, the handles are simply gone.
	stopKeepingLaunchedState();
	releaseLaunchedProcesses();
	load();
	EXPECT_EQ(registeredIds(), std::vector<platform::ProcessId>{platform::ProcessId(pid)});
	const EntryStatus status = entryStatuses(Config::instance().loadouts.at(0)).at(0);
	EXPECT_EQ(status.state, ProgramState::Running);
	EXPECT_EQ(status.reason, "");
	EXPECT_EQ(closeEntryAt(0, 0), 1u);
	EXPECT_TRUE(waitFor([&] { return isGone(pid); }));
}
