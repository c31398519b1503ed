// A launch where the host is asked ahead (inside the Flatpak sandbox), on the fake clock: nothing starts before the
// host has answered, then one entry per turn of the event loop in the loadout's order, each answered from what was
// asked; the rows wait "asking the host" meanwhile, the launch's outcome follows them, and what drops waiting starts
// drops these too.
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/ready-waits.hpp"
#include "launch/registry-lifetime.hpp"
#include "ui/launch-outcomes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Count = LaunchSummary::Count;

class HostTurnsTest : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
		fake.asksAhead = true;
		ProgramEntry off{"/apps", "recorder"};
		off.enabled = false;
		Config &config = Config::instance();
		config.currentLoadout = "Stream";
		config.loadouts = {Loadout{"Stream", {{"/apps", "overlay"}, off, {"/apps", "bot"}, {"/apps", "chat"}}}};
	}

	void fresh()
	{
		if (registryOpen())
			closeRegistry();
		openRegistry();
		fake.reset();
		SetUp();
	}
	const Loadout &stream() { return Config::instance().loadouts.front(); }
	ProgramEntry &entry(std::size_t index) { return Config::instance().loadouts.front().programs[index]; }
	EntryStatus status(std::size_t index) { return entryStatuses(stream()).at(index); }
	std::vector<std::string> startOrder() const
	{
		std::vector<std::string> files;
		for (const FakeCall &call : fake.calls)
			files.push_back(call.fullPath);
		return files;
	}
	// Whether every start so far was answered from what was asked ahead.
	bool allWithinLooks() const
	{
		for (const FakeCall &call : fake.calls)
			if (!call.withinLook)
				return false;
		return true;
	}
};

} // namespace

TEST_F(HostTurnsTest, NothingStartsBeforeTheHostAnswersThenOneEntryPerTurnInOrder)
{
	followLaunchOutcomes();
	std::vector<LaunchSummary> outcomes;
	const int listener = addLaunchOutcomeListener(
		[&outcomes](const LaunchOutcome &outcome) { outcomes.push_back(outcome.summary); });

	const LaunchSummary summary = launchLoadoutSummarized("Stream");
	EXPECT_EQ(summary.started, 0);
	EXPECT_EQ(summary.waiting, 3);
	EXPECT_EQ(summary.disabled, 1);
	EXPECT_EQ(summary.counted,
		  (std::vector<std::pair<std::size_t, Count>>{
			  {0, Count::Waiting}, {1, Count::Disabled}, {2, Count::Waiting}, {3, Count::Waiting}}));
	EXPECT_TRUE(fake.calls.empty()) << "a program started before the host answered";
	ASSERT_EQ(fake.askedAhead.size(), 1u);
	EXPECT_EQ(fake.askedAhead[0].files, (std::vector<std::string>{"/apps/overlay", "/apps/bot", "/apps/chat"}));
	for (const std::size_t index : {0, 2, 3}) {
		EXPECT_EQ(status(index).state, ProgramState::Waiting) << index;
		EXPECT_EQ(status(index).reason, "asking the host") << index;
	}
	EXPECT_EQ(status(1).state, ProgramState::Disabled);

	fake.answerAhead();
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay"})) << "one entry per turn";
	EXPECT_EQ(status(0).state, ProgramState::Running);
	EXPECT_EQ(status(2).reason, "asking the host");
	EXPECT_EQ(status(3).reason, "asking the host");
	// The next turns, each a timer of its own.
	fake.advance(0ms);
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay", "/apps/bot", "/apps/chat"}));
	EXPECT_TRUE(allWithinLooks()) << "a turn asked the host anew instead of answering from what it asked";
	EXPECT_TRUE(fake.askedAhead.empty()) << "a turn asked ahead again";

	ASSERT_FALSE(outcomes.empty());
	EXPECT_EQ(outcomes.back().started, 3);
	EXPECT_EQ(outcomes.back().waiting, 0);
	EXPECT_EQ(outcomes.back().disabled, 1);
	removeLaunchOutcomeListener(listener);
	stopFollowingLaunchOutcomes();
}

TEST_F(HostTurnsTest, WhatDropsWaitingStartsDropsALaunchThatWaitsForTheHost)
{
	struct Case {
		const char *what;
		std::function<void()> drop;
		std::vector<std::string> started;
	};
	const Case cases[] = {
		{"Quit Apps", [] { closeLaunchedPrograms(); }, {}},
		{"the launch's quit-on-stop", [] { closeProgramsLaunchedBy(7); }, {}},
		{"Stop on a waiting row", [] { closeEntryAt(0, 2); }, {"/apps/overlay", "/apps/chat"}},
		{"unload", [] { closeRegistry(); }, {}},
		// The launch was asked for the loadout as it was.
		{"the entry switched off",
		 [this] { entry(2).enabled = false; },
		 {"/apps/overlay", "/apps/bot", "/apps/chat"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		fresh();
		launchLoadoutSummarized("Stream", 7);
		test.drop();
		if (registryOpen())
			entryStatuses(stream());
		fake.answerAhead();
		fake.advance(1s);
		EXPECT_EQ(startOrder(), test.started);
	}
}

TEST_F(HostTurnsTest, AnUnsavedLoadoutIsLaunchedAsTheWindowHeldIt)
{
	Loadout draft = stream();
	draft.programs.insert(draft.programs.begin() + 1, ProgramEntry{"/apps", "tts"});
	launchGivenLoadoutSummarized(draft);
	entryStatuses(stream());
	fake.answerAhead();
	fake.advance(1s);
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay", "/apps/tts", "/apps/bot", "/apps/chat"}));
}

// A turn's entry that must be ready holds the rest for it; released, they ask the host again first.
TEST_F(HostTurnsTest, AReadyCheckInATurnHoldsTheRestAndTheyAskTheHostAgainWhenReleased)
{
	entry(0).name = "Overlay";
	entry(0).waitUntil = {ReadyCheck::Kind::port, 8080};
	launchLoadout("Stream");
	fake.answerAhead();
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(2).reason, "until 'Overlay' is ready");
	fake.advance(1s);
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay"}));
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	ASSERT_EQ(fake.askedAhead.size(), 1u);
	EXPECT_EQ(fake.askedAhead[0].files, (std::vector<std::string>{"/apps/bot", "/apps/chat"}));
	EXPECT_EQ(status(2).reason, "asking the host");
	fake.answerAhead();
	fake.advance(0ms);
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay", "/apps/bot", "/apps/chat"}));
	EXPECT_TRUE(allWithinLooks());
}

// A delayed start or a restart that is due asks the host first, and waits meanwhile.
TEST_F(HostTurnsTest, AStartThatIsDueAsksTheHostFirst)
{
	entry(2).delay = 2;
	entry(3).enabled = false;
	launchLoadout("Stream");
	fake.answerAhead();
	fake.advance(0ms);
	EXPECT_EQ(status(2).state, ProgramState::Waiting);
	fake.advance(2s);
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay"}));
	ASSERT_EQ(fake.askedAhead.size(), 1u);
	EXPECT_EQ(fake.askedAhead[0].files, (std::vector<std::string>{"/apps/bot"}));
	EXPECT_EQ(status(2).state, ProgramState::Waiting);
	fake.answerAhead();
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay", "/apps/bot"}));
	EXPECT_TRUE(allWithinLooks());
}

TEST_F(HostTurnsTest, StopWhileADueStartAsksTheHostDropsIt)
{
	entry(0).delay = 1;
	entry(2).enabled = false;
	entry(3).enabled = false;
	launchLoadout("Stream");
	fake.answerAhead();
	fake.advance(1s);
	ASSERT_EQ(fake.askedAhead.size(), 1u);
	closeEntryAt(0, 0);
	EXPECT_EQ(status(0).state, ProgramState::NotRunning);
	fake.answerAhead();
	fake.advance(1s);
	EXPECT_TRUE(fake.calls.empty());
}

// Start on a waiting row asks the host first too, and a delay it dropped stays dropped.
TEST_F(HostTurnsTest, StartOnARowAsksTheHostFirstAndStartsItNow)
{
	entry(0).delay = 5;
	launchLoadout("Stream");
	fake.answerAhead();
	fake.advance(0ms);
	ASSERT_EQ(status(0).state, ProgramState::Waiting);
	const LaunchSummary summary = launchGivenEntrySummarized(stream(), 0);
	EXPECT_EQ(summary.waiting, 1);
	EXPECT_EQ(status(0).reason, "asking the host");
	ASSERT_EQ(fake.askedAhead.size(), 1u);
	fake.answerAhead();
	EXPECT_EQ(status(0).state, ProgramState::Running);
	fake.advance(10s);
	EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
				[](const FakeCall &call) { return call.fullPath == "/apps/overlay"; }),
		  1)
		<< "its dropped delay started it again";
}

// Found running when its turn comes, an entry is counted as running already, not as started again.
TEST_F(HostTurnsTest, TheOutcomeCountsWhatItsTurnsFoundRunningAsRunningAlready)
{
	followLaunchOutcomes();
	launchLoadout("Stream");
	fake.answerAhead();
	fake.advance(0ms);
	ASSERT_EQ(fake.calls.size(), 3u);
	const LaunchSummary again = launchLoadoutSummarized("Stream");
	fake.answerAhead();
	fake.advance(0ms);
	EXPECT_EQ(fake.calls.size(), 3u) << "a running program was started again";
	const std::optional<LaunchOutcome> outcome = launchOutcome(again.launchId);
	ASSERT_TRUE(outcome);
	EXPECT_EQ(outcome->summary.started, 0);
	EXPECT_EQ(outcome->summary.alreadyRunning, 3);
	EXPECT_EQ(outcome->summary.waiting, 0);
	stopFollowingLaunchOutcomes();
}

// An end whose restart waits for the host's answer is dropped by what drops a waiting restart, though the program is
// spared by "Quit Apps".
TEST_F(HostTurnsTest, WhatDropsAWaitingRestartDropsOneThatWaitsForTheHost)
{
	struct Case {
		const char *what;
		std::function<void()> drop;
	};
	const Case cases[] = {
		{"Quit Apps", [] { closeLaunchedPrograms(); }},
		{"Stop on its row", [] { closeEntryAt(0, 0); }},
		{"the launch's quit-on-stop", [] { closeProgramsLaunchedBy(7); }},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		fresh();
		entry(0).restart = "onFailure";
		entry(0).keepRunning = true;
		entry(2).enabled = false;
		entry(3).enabled = false;
		launchLoadoutSummarized("Stream", 7);
		fake.answerAhead();
		fake.advance(3s);
		ASSERT_EQ(fake.calls.size(), 1u);
		fake.exit(1000, 1);
		fake.advance(0ms);
		test.drop();
		for (int round = 0; round < 3; round++) {
			fake.answerAhead();
			fake.advance(10s);
		}
		EXPECT_EQ(fake.calls.size(), 1u) << "restarted after it was dropped";
	}
}

// A document whose opener has not decided yet still waits in the launch's outcome, and counts as started once opened.
TEST_F(HostTurnsTest, ADocumentBeingOpenedStillWaitsInTheOutcome)
{
	fake.opener.watched = true;
	fake.opener.exitsAfter = 50ms;
	Config::instance().loadouts.front().programs = {{"/apps", "overlay"}, {"/docs", "notes.txt"}};
	followLaunchOutcomes();
	const LaunchSummary summary = launchLoadoutSummarized("Stream");
	fake.answerAhead();
	fake.advance(10s);
	ASSERT_EQ(status(1).state, ProgramState::Opened);
	const std::optional<LaunchOutcome> outcome = launchOutcome(summary.launchId);
	ASSERT_TRUE(outcome);
	EXPECT_EQ(outcome->summary.started, 2);
	EXPECT_EQ(outcome->summary.counted.size(), 2u);
	stopFollowingLaunchOutcomes();
}

// Outside the sandbox too: a delayed entry of an unsaved copy whose place differs from the saved loadout's is counted
// started once its start is heard, not as running already.
TEST_F(HostTurnsTest, ADelayedStartOfAnUnsavedCopyCountsAsStarted)
{
	fake.asksAhead = false;
	entry(2).delay = 1;
	entry(3).enabled = false;
	Loadout draft = stream();
	draft.programs.insert(draft.programs.begin(), ProgramEntry{"/apps", "tts"});
	followLaunchOutcomes();
	const LaunchSummary summary = launchGivenLoadoutSummarized(draft);
	EXPECT_EQ(summary.waiting, 1);
	fake.advance(2s);
	const std::optional<LaunchOutcome> outcome = launchOutcome(summary.launchId);
	ASSERT_TRUE(outcome);
	EXPECT_EQ(outcome->summary.started, 3);
	EXPECT_EQ(outcome->summary.alreadyRunning, 0);
	stopFollowingLaunchOutcomes();
}
