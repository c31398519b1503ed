// Entry states on Windows: a process's end is seen by the system's wait threads and heard on the message loop.
#include "backend-test.hpp"

#include "launch/launched-state.hpp"
#include "launch/program-state.hpp"

#include <windows.h>

#include <chrono>

TEST_F(BackendTest, AnExitIsHeardOnTheMessageLoopAndAnExitAtOnceIsAFailure)
{
	const std::string folder = scratch.folder("states");
	// Without arguments it exits at once with 3.
	scratch.install(helperProgram("recorder"), folder, "Quitter.exe");
	Config::instance().loadouts = {
		Loadout{"States", {{folder, "Quitter.exe", false}, {folder, "Gone.exe", false}}}};
	std::vector<std::string> heard;
	const int listener = addProgramEventListener([&](const ProgramEvent &event) {
		heard.push_back((event.kind == ProgramEvent::Started ? "started " : "exited ") + event.name);
	});

	EXPECT_FALSE(launchLoadout("States"));
	pumpMessagesUntil([&] { return heard.size() == 2; }, std::chrono::seconds(5));
	removeProgramEventListener(listener);

	EXPECT_EQ(heard, (std::vector<std::string>{"started Quitter.exe", "exited Quitter.exe"}));
	const Loadout &loadout = Config::instance().loadouts[0];
	EXPECT_EQ(entryStatuses(loadout).at(0).state, ProgramState::Failed);
	EXPECT_EQ(entryStatuses(loadout).at(0).reason, "exited at once with code 3");
	EXPECT_EQ(entryStatuses(loadout).at(1).state, ProgramState::Failed);
	EXPECT_EQ(entryStatuses(loadout).at(1).reason, "file not found");
	Config::instance().loadouts[0].programs.push_back({folder, "Never.exe", false});
	EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(2).state, ProgramState::FileMissing);
}

// A program of an earlier run, still running: taken back by its id and start time from the records, not started
// again, and ended by Quit Apps; a record whose start time differs names another process and is dropped.
TEST_F(BackendTest, AProgramOfAnEarlierRunIsTakenBackByIdAndStartTime)
{
	const std::string folder = scratch.folder("earlier");
	scratch.install(helperProgram("sleeper"), folder, "Overlay.exe");
	Config::instance().loadouts = {Loadout{"Stream", {{folder, "Overlay.exe", false}}}};
	std::vector<LaunchedRecord> stored;
	const LaunchedStore store = {[&] { return stored; },
				     [&](const std::vector<LaunchedRecord> &records, std::string &) {
					     stored = records;
					     return true;
				     },
				     {},
				     {}};
	keepLaunchedProgramsIn(store);
	ASSERT_TRUE(launchLoadout("Stream"));
	ASSERT_EQ(stored.size(), 1u);
	HANDLE process = track(watch(registry().launchedProcesses[0]));
	const DWORD id = GetProcessId(process);
	EXPECT_EQ(stored[0].processId, id);
	EXPECT_NE(stored[0].started, 0u);
	EXPECT_TRUE(stored[0].bootId.empty()) << "Windows's start times need no boot";
	stopKeepingLaunchedState();
	releaseLaunchedProcesses();

	LaunchedRecord other = stored[0];
	other.started += 1;
	stored.push_back(other);
	keepLaunchedProgramsIn(store);
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(GetProcessId(registry().launchedProcesses[0]), id);
	EXPECT_EQ(stored.size(), 1u) << "the record of another start is dropped";
	ASSERT_TRUE(launchLoadout("Stream"));
	EXPECT_EQ(registry().launchedProcesses.size(), 1u) << "not started again";

	bool exited = false;
	const int listener = addProgramEventListener([&](const ProgramEvent &event) {
		exited = exited || (event.kind == ProgramEvent::Exited && event.name == "Overlay.exe");
	});
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(endsWithin(process, startDeadline));
	pumpMessagesUntil([&] { return exited; }, std::chrono::seconds(5));
	removeProgramEventListener(listener);
	EXPECT_TRUE(exited) << "the end of a process taken back is heard too";
	EXPECT_TRUE(stored.empty());
	stopKeepingLaunchedState();
}

// A launcher that starts its program and exits: its end, heard on the message loop, records the program it left by id
// and start time, and the next run takes that program back and ends it.
TEST_F(BackendTest, WhatAnExitedLauncherLeftIsRecordedAndTakenBackByTheNextRun)
{
	const std::string folder = scratch.folder("launcher");
	scratch.install(helperProgram("spawn-and-exit"), folder, "Launcher.exe");
	scratch.install(helperProgram("sleeper"), folder, "sleeper.exe");
	Config::instance().loadouts = {Loadout{"Stream", {{folder, "Launcher.exe", false}}}};
	std::vector<LaunchedRecord> stored;
	const LaunchedStore store = {[&] { return stored; },
				     [&](const std::vector<LaunchedRecord> &records, std::string &) {
					     stored = records;
					     return true;
				     },
				     {},
				     {}};
	keepLaunchedProgramsIn(store);
	ASSERT_TRUE(launchLoadout("Stream"));
	const DWORD programId = waitUntilUp(folder + "/sleeper.exe.where");
	HANDLE program = track(watch(programId));
	ASSERT_TRUE(program);
	pumpMessagesUntil([&] { return stored.size() == 1 && !stored[0].members.empty(); }, std::chrono::seconds(5));
	ASSERT_EQ(stored.size(), 1u);
	ASSERT_EQ(stored[0].members.size(), 1u);
	EXPECT_EQ(stored[0].members[0].processId, programId);
	EXPECT_NE(stored[0].members[0].started, 0u);
	stopKeepingLaunchedState();
	releaseLaunchedProcesses();

	keepLaunchedProgramsIn(store);
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(GetProcessId(registry().launchedProcesses[0]), programId);
	EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(0).state, ProgramState::Running);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(endsWithin(program, startDeadline));
	EXPECT_TRUE(stored.empty());
	stopKeepingLaunchedState();
}
