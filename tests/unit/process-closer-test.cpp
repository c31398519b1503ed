#include "fake-platform-fixture.hpp"
#include "launch/end-watch.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/platform/timers.hpp"
#include "launch/registry.hpp"

#include "config/config.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

using namespace std::chrono_literals;

static std::string terminated(platform::ProcessHandle handle)
{
	char text[64];
	std::snprintf(text, sizeof(text), "Successfully terminated process (handle: %p)", handle);
	return text;
}

static std::string alreadyEnded(platform::ProcessHandle handle)
{
	char text[64];
	std::snprintf(text, sizeof(text), "Process already ended (handle: %p)", handle);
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
		EXPECT_EQ(fake.pendingTimers(), 0u) << "a watch was left running";
		EXPECT_TRUE(registry().launchedProcesses.empty());
		// Whatever a failed test left being watched is finished here, not in the next test.
		closeRegistry();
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

// A program the user closed, or a wrapper that exits as soon as its child is ended: no failure, and what still
// names it as parent is ended as before. Also when it ends just as it is asked to.
TEST_F(ProcessCloser, AnEndedRegisteredProcessIsReportedAsEndedAndItsChildrenAreStillEnded)
{
	for (bool endsAtRequest : {false, true}) {
		SCOPED_TRACE(endsAtRequest ? "ends as it is asked" : "ended before the close");
		fake.reset();
		log.lines.clear();
		process(100, 1).alive = endsAtRequest;
		fake.find(100)->endsAtRequest = endsAtRequest;
		process(101, 100);
		process(200, 1);
		platform::ProcessHandle ended = launched(100);
		platform::ProcessHandle next = launched(200);

		EXPECT_TRUE(closeLaunchedPrograms());
		EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{101, 200}));
		// In the order of ending: the registered process first, as it ended before it was asked to.
		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, alreadyEnded(ended)},
							   {LOG_INFO, terminated(handlesOf(101).at(0))},
							   {LOG_INFO, terminated(next)}}));
		EXPECT_EQ(fake.openHandleCount(), 0u);
	}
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
	fake.find(100)->freedAt = ++fake.clock;
	launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{102, 101, 103}));
	EXPECT_TRUE(fake.find(200)->alive);
	EXPECT_TRUE(fake.find(201)->alive) << "a reused id's child is not ours once the id is free again";
}

// The walk lists every user's processes and asks whose a process is only of those it takes: another user's child is
// never told to end, nor what lies below it, except the user's own members of the session, which it left behind.
TEST_F(ProcessCloser, AnotherUsersProcessInTheTreeIsLeftAloneAndTheUsersOwnBelowItInTheSessionAreEnded)
{
	process(100, 1).sessionId = 100;
	process(200, 100).sessionId = 100;
	fake.find(200)->anotherUsers = true;
	process(300, 200).sessionId = 100;
	process(400, 200).sessionId = 400;
	launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{300, 100}));
	EXPECT_TRUE(fake.find(200)->alive);
	EXPECT_TRUE(fake.find(400)->alive) << "what left the session is reached only through its parent";
}

TEST_F(ProcessCloser, TheSessionOfAReusedIdIsAStrangers)
{
	// The launched session leader ended and was reaped; its id now leads a shell's session, whose background job
	// was re-parented.
	process(100, 1, 10).sessionId = 100;
	fake.find(100)->alive = false;
	fake.find(100)->reaped = true;
	fake.find(100)->freedAt = 20;
	process(100, 1, 50).sessionId = 100;
	process(101, 1, 60).sessionId = 100;
	const platform::ProcessHandle handle = launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.texts(), std::vector<std::string>{alreadyEnded(handle)});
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

// Asked at 0: whatever has not ended when the grace period is over is forced then, and given up if it is still there
// forcedEndWait later. Each line is written when its process is seen ended, so the lines come in the order of ending.
TEST_F(ProcessCloser, ProcessesAreForcedAfterTheGracePeriodAndLoggedAsTheyEnd)
{
	using ms = std::chrono::milliseconds;
	process(100, 1).endsAfterAsking = std::nullopt; // ignores the request, ends when forced
	process(200, 1).endsAfterAsking = 300ms;
	process(300, 1).endsAfterAsking = std::nullopt; // ignores even being forced
	fake.find(300)->endsAfterForcing = std::nullopt;
	process(400, 1);
	const platform::ProcessHandle ignoring = launched(100);
	const platform::ProcessHandle slow = launched(200);
	const platform::ProcessHandle stuck = launched(300);
	const platform::ProcessHandle quick = launched(400);

	EXPECT_TRUE(closeLaunchedPrograms()) << "every request was sent";
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{100, 200, 300, 400}));
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminated(quick)}}));

	const struct {
		ms at;
		std::vector<LogLine> lines;
		size_t requests;
	} steps[] = {
		{299ms, {}, 4},
		{300ms, {{LOG_INFO, terminated(slow)}}, 4},
		{gracePeriod - 1ms, {}, 4},
		{gracePeriod, {}, 6},
		{gracePeriod + watchInterval, {{LOG_INFO, terminated(ignoring)}}, 6},
		{gracePeriod + forcedEndWait - 1ms, {}, 6},
		{gracePeriod + forcedEndWait, {{LOG_WARNING, failed(stuck, ETIMEDOUT)}}, 6},
	};
	for (const auto &step : steps) {
		log.lines.clear();
		fake.advance(step.at - fake.now);
		EXPECT_EQ(log.lines, step.lines) << "at " << step.at.count() << " ms";
		EXPECT_EQ(fake.requests.size(), step.requests) << "at " << step.at.count() << " ms";
	}
	EXPECT_EQ(fake.requests[4], (FakeRequest{100, platform::Request::force, gracePeriod}));
	EXPECT_EQ(fake.requests[5], (FakeRequest{300, platform::Request::force, gracePeriod}));
	EXPECT_FALSE(fake.isOpen(stuck));
}

// Only a request that could not be sent makes the close fail.
TEST_F(ProcessCloser, TheResultTellsWhetherEveryRequestWasSent)
{
	process(100, 1).endsAfterAsking = std::nullopt;
	process(200, 1).refusesTermination = true;
	const platform::ProcessHandle refusing = launched(200);
	launched(100);

	EXPECT_FALSE(closeLaunchedPrograms());
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, failed(refusing, 5)}}));
	fake.advance(gracePeriod + watchInterval);
	EXPECT_EQ(log.lines.size(), 2u);
}

// "Launch Apps" right after "Quit Apps": a program that takes its time to end is started again.
TEST_F(ProcessCloser, AProcessBeingEndedDoesNotCountAsRunning)
{
	Config::instance() = Config();
	ASSERT_TRUE(launchProgram({"/apps", "bot", false}));
	const platform::ProcessHandle first = registry().launchedProcesses.at(0);
	fake.find(1000)->endsAfterAsking = std::nullopt;
	EXPECT_TRUE(isProcessRunning("bot"));

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(fake.find(1000)->alive);
	EXPECT_FALSE(isProcessRunning("bot"));
	log.lines.clear();
	ASSERT_TRUE(launchProgram({"/apps", "bot", false}));
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(fake.handles[registry().launchedProcesses[0]].id, 1001u);
	EXPECT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].text.rfind("Successfully launched: bot (handle: ", 0), 0u) << log.lines[0].text;

	log.lines.clear();
	fake.advance(gracePeriod + watchInterval);
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminated(first)}}));
	EXPECT_TRUE(isProcessRunning("bot")) << "the new one runs";
	EXPECT_TRUE(closeLaunchedPrograms());
}

// At unload no event loop may run: the waiting is done there and then, for all processes together, and takes no longer
// than the grace period and forcedEndWait, also for processes asked to end a while before.
TEST_F(ProcessCloser, UnloadWaitsForAllTogetherWithoutTimers)
{
	using ms = std::chrono::milliseconds;
	const struct {
		const char *what;
		ms closedBefore;
	} cases[] = {{"closed at unload", 0ms}, {"closed 1.5 s before", 1500ms}};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		fake.reset();
		log.lines.clear();
		process(100, 1).endsAfterAsking = 300ms;
		process(200, 1).endsAfterAsking = std::nullopt;
		process(300, 1).endsAfterAsking = std::nullopt;
		fake.find(300)->endsAfterForcing = std::nullopt;
		const platform::ProcessHandle slow = launched(100);
		const platform::ProcessHandle ignoring = launched(200);
		const platform::ProcessHandle stuck = launched(300);
		EXPECT_TRUE(closeLaunchedPrograms());
		fake.advance(test.closedBefore);
		const size_t linesBefore = log.lines.size();
		EXPECT_EQ(linesBefore, test.closedBefore > 300ms ? 1u : 0u);

		closeRegistry();
		openRegistry();

		EXPECT_EQ(fake.now, gracePeriod + forcedEndWait);
		EXPECT_EQ(fake.pendingTimers(), 0u);
		EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminated(slow)},
							   {LOG_INFO, terminated(ignoring)},
							   {LOG_WARNING, failed(stuck, ETIMEDOUT)}}));
		EXPECT_EQ(fake.requests.size(), 5u);
		EXPECT_EQ(fake.requests[3], (FakeRequest{200, platform::Request::force, gracePeriod}));
		EXPECT_EQ(fake.openHandleCount(), 0u);
	}
}

// Telling hundreds of programs to end takes a while on a loaded machine: their grace period starts once the last was
// told, so the first told is not forced early and the last gets the whole period, and all are forced together, on the
// event loop as at unload.
TEST_F(ProcessCloser, ProgramsToldTogetherShareOneGracePeriodFromTheLastRequest)
{
	using ms = std::chrono::milliseconds;
	constexpr ms eachRequest = 700ms;
	const struct {
		const char *what;
		bool atUnload;
	} cases[] = {{"Quit Apps", false}, {"exit with Autoclose", true}};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		fake.reset();
		const std::vector<platform::ProcessId> ids = {100, 200, 300, 400};
		for (platform::ProcessId id : ids) {
			process(id, 1).endsAfterAsking = std::nullopt;
			launched(id);
		}
		fake.requestTakes = eachRequest;
		EXPECT_TRUE(closeLaunchedPrograms());
		fake.requestTakes = 0ms;
		const ms allTold = eachRequest * ids.size();
		ASSERT_EQ(fake.now, allTold);
		if (test.atUnload) {
			closeRegistry();
			openRegistry();
		} else {
			fake.advance(gracePeriod + watchInterval);
		}

		std::vector<FakeRequest> expected;
		for (size_t i = 0; i < ids.size(); i++)
			expected.push_back({ids[i], platform::Request::ask, eachRequest * i});
		for (platform::ProcessId id : ids)
			expected.push_back({id, platform::Request::force, allTold + gracePeriod});
		EXPECT_EQ(fake.requests, expected);
		EXPECT_EQ(fake.openHandleCount(), 0u);
	}
}

// Windows' TerminateProcess ends a process at once: every line is written during the close, deepest first, and
// nothing is left to wait for.
TEST_F(ProcessCloser, WhereTheSystemEndsProcessesAtOnceNothingIsWaitedFor)
{
	fake.terminationEndsAtOnce = true;
	process(100, 1).endsAfterAsking = std::nullopt;
	process(101, 100).endsAfterAsking = std::nullopt;
	const platform::ProcessHandle registered = launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, terminated(handlesOf(101).at(0))},
						   {LOG_INFO, terminated(registered)}}));
	EXPECT_EQ(fake.pendingTimers(), 0u);
	EXPECT_EQ(fake.openHandleCount(), 0u);
	closeRegistry();
	openRegistry();
	EXPECT_TRUE(fake.waits.empty());
}

// A stranger was given the reaped program's id, made it its session's id and left a daemon in that session, as
// daemons do. Only the members listed before the id was freed count; what started later counts only as the child of
// one of them.
TEST_F(ProcessCloser, ADaemonInASessionThatReusesTheIdOfAReapedProgramIsSpared)
{
	process(100, 1).sessionId = 100;
	fake.find(100)->alive = false;
	fake.find(100)->reaped = true;
	process(101, 1).sessionId = 100; // left behind by the launched program
	fake.find(100)->freedAt = ++fake.clock;
	process(102, 1).sessionId = 100; // the stranger's daemon
	process(103, 102).sessionId = 100;
	process(104, 101).sessionId = 100; // started later by one of ours
	const platform::ProcessHandle handle = launched(100);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(fake.terminated, (std::vector<platform::ProcessId>{104, 101}));
	EXPECT_TRUE(fake.find(102)->alive);
	EXPECT_TRUE(fake.find(103)->alive);
	EXPECT_EQ(log.lines.front(), (LogLine{LOG_INFO, alreadyEnded(handle)}));
}
