#include "fake-platform-fixture.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <cstdint>
#include <cstdio>

static std::string terminated(platform::ProcessHandle handle)
{
	char text[64];
	std::snprintf(text, sizeof(text), "Successfully terminated process (handle: %p)", handle);
	return text;
}

static std::string failed(platform::ProcessHandle handle, int error)
{
	char text[96];
	std::snprintf(text, sizeof(text), "Failed to terminate process (handle: %p), error code: %d", handle, error);
	return text;
}

class ProcessCloser : public FakePlatformTest {
protected:
	void TearDown() override
	{
		EXPECT_EQ(fake.doubleCloses, 0) << "a handle was closed twice";
		EXPECT_EQ(fake.openHandleCount(), 0u) << "a handle was left open";
		EXPECT_TRUE(launchedProcesses.empty());
		FakePlatformTest::TearDown();
	}

	// Puts a process into the table; started times follow the order of the calls unless given. The reference holds
	// only until the next process is put in.
	FakeProcess &process(platform::ProcessId id, platform::ProcessId parent, std::uint64_t started = 0)
	{
		FakeProcess entry;
		entry.id = id;
		entry.parentId = parent;
		entry.name = "p" + std::to_string(id);
		entry.started = started ? started : ++fake.clock;
		return fake.add(entry);
	}

	platform::ProcessHandle launched(platform::ProcessId id)
	{
		platform::ProcessHandle handle = fake.handleFor(id);
		registerLaunchedProcess(handle);
		return handle;
	}

	std::vector<platform::ProcessHandle> handlesOf(platform::ProcessId id)
	{
		std::vector<platform::ProcessHandle> result;
		for (const auto &entry : fake.handles) {
			if (entry.second.id == id)
				result.push_back(entry.first);
		}
		return result;
	}
};

TEST_F(ProcessCloser, EmptyRegistryClosesNothingAndLogsNothing)
{
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(fake.snapshotCount, 0);
}

TEST_F(ProcessCloser, EndsAThreeLevelTreeDeepestFirstAndEmptiesTheRegistry)
{
	process(1, 0);
	process(100, 1);
	process(101, 100);
	process(102, 101);
	process(500, 1);
	platform::ProcessHandle registered = launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{102, 101, 100}));
	const platform::ProcessHandle child = handlesOf(101).at(0);
	const platform::ProcessHandle grandchild = handlesOf(102).at(0);
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminated(grandchild)},
						   {LOG_INFO, terminated(child)},
						   {LOG_INFO, terminated(registered)}}));
	EXPECT_TRUE(fake.find(1)->alive);
	EXPECT_TRUE(fake.find(500)->alive);

	log.lines.clear();
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ProcessCloser, SiblingsGoInSnapshotOrderEachAfterItsOwnChildren)
{
	process(100, 1);
	process(103, 100);
	process(101, 100);
	process(104, 101);
	process(102, 100);
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{103, 104, 101, 102, 100}));
}

TEST_F(ProcessCloser, AnEndedRegisteredProcessStillHasItsChildrenEndedAndTheLoopGoesOn)
{
	process(100, 1).alive = false;
	process(101, 100);
	process(200, 1);
	platform::ProcessHandle ended = launched(100);
	platform::ProcessHandle next = launched(200);

	EXPECT_FALSE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{101, 200}));
	ASSERT_EQ(log.lines.size(), 3u);
	EXPECT_EQ(log.lines[1], (LogLine{LOG_WARNING, failed(ended, 5)}));
	EXPECT_EQ(log.lines[2], (LogLine{LOG_INFO, terminated(next)}));
}

TEST_F(ProcessCloser, AProcessIdThatCannotBeHadIsLoggedAndItsHandleClosed)
{
	process(100, 1);
	process(101, 100);
	platform::ProcessHandle handle = launched(100);
	fake.processIdFails = true;

	EXPECT_FALSE(closeLaunchedPrograms());
	char text[96];
	std::snprintf(text, sizeof(text), "Failed to get process ID (handle: %p), error code: 6", handle);
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, text}}));
	EXPECT_TRUE(fake.terminated.empty());
	EXPECT_EQ(fake.snapshotCount, 0);
}

TEST_F(ProcessCloser, AFailingSnapshotEndsOnlyTheProcessItself)
{
	process(100, 1);
	process(101, 100);
	launched(100);
	fake.snapshotFails = true;
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{100}));
	EXPECT_TRUE(fake.find(101)->alive);
}

TEST_F(ProcessCloser, ADescendantThatCannotBeOpenedIsSkippedSilentlyWithEverythingBelowIt)
{
	process(100, 1);
	process(101, 100).refusesOpen = true;
	process(102, 101);
	process(103, 100);
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{103, 100}));
	EXPECT_EQ(log.lines.size(), 2u);
	EXPECT_TRUE(fake.find(102)->alive);
}

TEST_F(ProcessCloser, ADescendantThatCannotBeTerminatedIsLoggedAndTheWalkGoesOn)
{
	process(100, 1);
	process(101, 100).refusesTermination = true;
	process(102, 100);
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms()) << "only the registered process's own result counts";
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{102, 100}));
	EXPECT_EQ(log.lines.at(0), (LogLine{LOG_WARNING, failed(handlesOf(101).at(0), 5)}));
}

TEST_F(ProcessCloser, AProcessOlderThanItsRecordedParentIsAStrangerAndLeftAlone)
{
	process(300, 1, 10);
	process(100, 1, 50);
	process(301, 100, 20);
	process(302, 100, 60);
	process(303, 100, 50);
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{302, 303, 100}));
	EXPECT_TRUE(fake.find(301)->alive);
}

TEST_F(ProcessCloser, AChildWithoutAKnownStartTimeIsLeftAlone)
{
	process(100, 1);
	process(101, 100).started = 0;
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{100}));
}

TEST_F(ProcessCloser, StaleParentIdsThatFormACycleEndTheWalk)
{
	process(100, 102, 5);
	process(101, 100, 5);
	process(102, 101, 5);
	process(103, 103, 5);
	launched(100);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{102, 101, 100}));
	EXPECT_TRUE(fake.find(103)->alive);
}

TEST_F(ProcessCloser, DescendantsLeftInTheSessionOfAnExitedLauncherAreEnded)
{
	// A launcher script (session leader 100) forked twice and exited; its children now name another parent.
	process(100, 1).sessionId = 100;
	fake.find(100)->alive = false;
	fake.find(100)->reaped = true;
	process(101, 1).sessionId = 100;
	process(102, 101).sessionId = 100;
	process(103, 1).sessionId = 100;
	process(200, 1).sessionId = 200;
	process(201, 100).sessionId = 201;
	launched(100);

	EXPECT_FALSE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{102, 101, 103}));
	EXPECT_TRUE(fake.find(200)->alive);
	EXPECT_TRUE(fake.find(201)->alive) << "a reused id's child is not ours once the id is free again";
}

TEST_F(ProcessCloser, TheSessionOfAReusedIdIsAStrangers)
{
	// The launched session leader ended and was reaped; its id now leads a shell's session, whose background job
	// was re-parented.
	process(100, 1, 10).sessionId = 100;
	fake.find(100)->alive = false;
	fake.find(100)->reaped = true;
	process(100, 1, 50).sessionId = 100;
	process(101, 1, 60).sessionId = 100;
	launched(100);

	EXPECT_FALSE(closeLaunchedPrograms());
	EXPECT_TRUE(fake.terminated.empty());
	EXPECT_TRUE(fake.processes[1].alive);
	EXPECT_TRUE(fake.find(101)->alive);
}

TEST_F(ProcessCloser, AChildWhoseIdWentToAnotherProcessBeforeItWasOpenedIsLeftAlone)
{
	process(100, 1, 10);
	process(101, 100, 20).startedWhenOpened = 70;
	launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{100}));
	EXPECT_TRUE(fake.find(101)->alive);
}

TEST_F(ProcessCloser, ARefusedHandleIsNeitherLoggedNorClosed)
{
	for (platform::ProcessHandle handle :
	     {platform::ProcessHandle(nullptr), reinterpret_cast<platform::ProcessHandle>(~std::uintptr_t(0))}) {
		EXPECT_FALSE(terminateProcessTree(handle));
		registerLaunchedProcess(handle);
		EXPECT_FALSE(closeLaunchedPrograms());
	}
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ProcessCloser, ChildProcessIdsListsDirectChildrenInSnapshotOrder)
{
	process(100, 1);
	process(104, 100);
	process(101, 100);
	process(102, 101);
	process(103, 7);
	EXPECT_EQ(childProcessIds(100), (std::vector<platform::ProcessId>{104, 101}));
	EXPECT_TRUE(childProcessIds(555).empty());
	fake.snapshotFails = true;
	EXPECT_TRUE(childProcessIds(100).empty());
}
