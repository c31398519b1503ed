// Entries held until one before them is ready, on the fake clock: the held entries count as waiting, the starting
// entry's row and GetStatus say what it waits for, a timeout leaves it running unready and lets the rest go on, and
// whatever drops waiting starts drops the held entries too.
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "integration/vendor-requests.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry-lifetime.hpp"
#include "launch/registry.hpp"
#include "ui/launch-outcomes.hpp"

#include <gtest/gtest.h>
#include <obs-data.h>
#include <util/base.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// One loadout of three entries is set up: a server held to port 8080, a bot without a delay and a
// chat with a delay of two seconds. The tests launch it, then steer what follows by moving the
// fake clock, opening the port in `fake.listeningPorts` or ending process 1000. The results are
// read back as row states, as GetStatus's answer and as the start calls the fake recorded. The
// entries' order matters, since an entry is held for one before it, and a change to the config
// such as a shorter timeout has to come before the launch that uses it.
class ReadyWaitsTest : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
		ProgramEntry server{"/apps", "overlay-server"};
		server.name = "Overlay";
		// The timeout stays at its default of 60 seconds, so advancing 30 seconds keeps the others
		// held and advancing 70 is past any release.
		server.waitUntil = {ReadyCheck::Kind::port, 8080};
		ProgramEntry chat{"/apps", "chat"};
		// The delay tells two moments apart: the bot starts as soon as the server is ready, the
		// chat two seconds after that.
		chat.delay = 2;
		Config &config = Config::instance();
		config.currentLoadout = "Stream";
		config.loadouts = {Loadout{"Stream", {server, {"/apps", "bot"}, chat}}};
	}

	// A new run, as between a module's load and unload.
	void fresh()
	{
		// A case may have closed the registry itself, as the unload case does, so it is closed
		// here only when still open.
		if (registryOpen())
			closeRegistry();
		openRegistry();
		// Runs the whole set-up again, so a disabled entry, a removed loadout or a changed check
		// from the case before is overwritten.
		SetUp();
	}
	const Loadout &stream() { return Config::instance().loadouts.front(); }
	// A reference into the shared config, so a test can change the entry in place. It needs a
	// loadout to be there and does not outlive a new assignment to `loadouts`.
	ProgramEntry &entry(std::size_t index) { return Config::instance().loadouts.front().programs[index]; }
	EntryStatus status(std::size_t index) { return entryStatuses(stream()).at(index); }
	bool started(const char *file) const
	{
		// Looks at the recorded start calls and not at living processes, so a program that has
		// since ended still counts as started.
		return std::any_of(fake.calls.begin(), fake.calls.end(), [file](const FakeCall &call) {
			return call.fullPath == std::string("/apps/") + file;
		});
	}
	std::vector<std::string> startOrder() const
	{
		std::vector<std::string> files;
		for (const FakeCall &call : fake.calls)
			files.push_back(call.fullPath);
		return files;
	}
	// The first program of GetStatus's answer, as its status, reason and process id.
	std::string firstOnTheWire()
	{
		// The response, the array and its item are each a reference held here, and each is
		// released below.
		obs_data_t *response = obs_data_create();
		getStatusRequest(nullptr, response);
		obs_data_array_t *programs = obs_data_get_array(response, "programs");
		obs_data_t *first = obs_data_array_item(programs, 0);
		// The texts are copied into a string before the releases, because the pointers belong to
		// the object they were read from.
		const std::string text = std::string(obs_data_get_string(first, "status")) + " / " +
					 obs_data_get_string(first, "reason") + " / " +
					 std::to_string(obs_data_get_int(first, "processId"));
		obs_data_release(first);
		obs_data_array_release(programs);
		obs_data_release(response);
		return text;
	}
};

using Count = LaunchSummary::Count;

} // namespace

TEST(ReadyStates, StartingComesRightAfterRestartingAndHasItsWireName)
{
	const ProgramState order[] = {ProgramState::Waiting,     ProgramState::Disabled,  ProgramState::Restarting,
				      ProgramState::Starting,    ProgramState::Running,   ProgramState::RunningNotOurs,
				      ProgramState::Stopping,    ProgramState::Opened,    ProgramState::Failed,
				      ProgramState::FileMissing, ProgramState::NotRunning};
	// An entry's place in the list is the number its state must have: Starting, for one, is 3. A
	// state inserted or moved in the enum fails here.
	for (std::size_t index = 0; index < std::size(order); index++)
		EXPECT_EQ(static_cast<std::size_t>(order[index]), index) << wireName(order[index]);
	EXPECT_STREQ(wireName(ProgramState::Starting), "starting");
	EXPECT_STREQ(wireName(ProgramState::Restarting), "restarting");
}

TEST_F(ReadyWaitsTest, TheRestWaitsUntilThePortAnswersAndTheirDelaysCountFromThen)
{
	const LaunchSummary summary = launchLoadoutSummarized("Stream");
	EXPECT_EQ(summary.started, 1);
	EXPECT_EQ(summary.waiting, 2) << "the held entries count as waiting";
	// Each pair is an entry's index and how it was counted, which shows that the two waiting are
	// the bot and the chat.
	EXPECT_EQ(summary.counted, (std::vector<std::pair<std::size_t, Count>>{
					   {0, Count::Started}, {1, Count::Waiting}, {2, Count::Waiting}}));

	const EntryStatus starting = status(0);
	EXPECT_EQ(starting.state, ProgramState::Starting);
	EXPECT_EQ(starting.reason, "waiting for port 8080");
	EXPECT_EQ(starting.processId, 1000u);
	EXPECT_EQ(firstOnTheWire(), "starting / waiting for port 8080 / 1000");
	EXPECT_EQ(status(1).state, ProgramState::Waiting);
	EXPECT_EQ(status(1).reason, "until 'Overlay' is ready");
	EXPECT_EQ(status(2).state, ProgramState::Waiting);

	// Half of the default timeout, so it is the refusing port alone that holds the others back.
	fake.advance(30s);
	EXPECT_FALSE(started("bot")) << "nothing after it starts while its port refuses";
	// More than 100 probes in 30 seconds means that less than 0.3 seconds pass between two of them
	// on average.
	EXPECT_GT(fake.probesBegun, 100) << "the port is asked again and again";
	EXPECT_LE(fake.openProbes.size(), 1u) << "one probe at a time";

	fake.listeningPorts.insert(8080);
	// Opening the port does nothing by itself: the next look has to find it, and one step of the
	// clock is enough for that.
	fake.advance(readyLookStep);
	EXPECT_TRUE(started("bot"));
	EXPECT_FALSE(started("chat")) << "its delay counts from the moment the server was ready";
	EXPECT_EQ(status(0).state, ProgramState::Running);
	EXPECT_EQ(status(0).reason, "");
	EXPECT_EQ(status(2).state, ProgramState::Waiting);
	// The chat starts two seconds after the port answered, some 32 seconds after the launch.
	// Counted from the launch, its delay would have been over long before.
	fake.advance(2s);
	EXPECT_TRUE(started("chat"));
	EXPECT_EQ(startOrder(), (std::vector<std::string>{"/apps/overlay-server", "/apps/bot", "/apps/chat"}));
	EXPECT_TRUE(fake.openProbes.empty()) << "no probe outlives its check";
	const LogLine ready{LOG_INFO, "Program 'overlay-server' is ready"};
	EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), ready), log.lines.end());
}

TEST_F(ReadyWaitsTest, NotReadyAfterTheTimeoutItRunsOnWithTheReasonAndTheRestStarts)
{
	entry(0).readyTimeout = 2;
	launchLoadout("Stream");
	// The two advances meet the timeout from both sides: at 1.999 seconds the bot is still held,
	// at 2 seconds it starts.
	fake.advance(2s - 1ms);
	EXPECT_FALSE(started("bot")) << "not before the timeout, on the fake clock";
	fake.advance(1ms);
	EXPECT_TRUE(started("bot"));
	const EntryStatus unready = status(0);
	EXPECT_EQ(unready.state, ProgramState::Running);
	EXPECT_EQ(unready.reason, "not ready after 2 s");
	EXPECT_EQ(unready.processId, 1000u);
	EXPECT_TRUE(fake.find(1000)->alive) << "it is left running";
	EXPECT_TRUE(fake.openProbes.empty());
	const LogLine line{LOG_WARNING,
			   "Program 'overlay-server' is not ready after 2 s; starting the rest of its loadout"};
	EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), line), log.lines.end());
}

TEST_F(ReadyWaitsTest, ASecondsCheckIsReadyWhenTheProgramStillRunsThen)
{
	entry(0).waitUntil = {ReadyCheck::Kind::seconds, 5};
	launchLoadout("Stream");
	// One of the five seconds has passed, so the reason counts down and names the four that are
	// left.
	fake.advance(1s);
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(0).reason, "waiting for 4 s");
	// At 4.999 seconds in all the bot is held; the last millisecond completes the five.
	fake.advance(4s - 1ms);
	EXPECT_FALSE(started("bot"));
	fake.advance(1ms);
	EXPECT_TRUE(started("bot"));
	EXPECT_EQ(status(0).state, ProgramState::Running);
	EXPECT_EQ(fake.probesBegun, 0) << "no port is asked";
}

TEST_F(ReadyWaitsTest, AProgramThatEndsBeforeItIsReadyFailsAndTheRestGoesOn)
{
	const struct {
		std::chrono::milliseconds after;
		platform::ExitStatus code;
		const char *reason;
	} cases[] = {
		{10s, 0, "ended before it was ready with code 0"},
		{10s, 139, "ended before it was ready with code 139"},
		// Within moments of its start with a failing code: an early end, in its words.
		{500ms, 3, "exited at once with code 3"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.reason);
		// Each case needs its server to be process 1000 again and no start of the bot left over
		// from the case before.
		fresh();
		launchLoadout("Stream");
		// How long the server has run when it ends decides the wording: ten seconds is an end
		// before it was ready, half a second with code 3 an exit at once.
		fake.advance(test.after);
		fake.exit(1000, test.code);
		// Moves no time, but lets the exit be handled at the very moment it happened.
		fake.advance(0ms);
		EXPECT_EQ(status(0).state, ProgramState::Failed);
		EXPECT_EQ(status(0).reason, test.reason);
		EXPECT_TRUE(started("bot")) << "the rest goes on";
		EXPECT_TRUE(fake.openProbes.empty());
	}
}

TEST_F(ReadyWaitsTest, AnEntryFoundRunningIsReadyWhenItsPortAnswersAtOnceOrLater)
{
	// A process with the server's executable name runs before the launch, so the launch finds it
	// and starts none of its own.
	fake.add({7, 0, 0, "overlay-server"});
	fake.listeningPorts.insert(8080);
	const LaunchSummary summary = launchLoadoutSummarized("Stream");
	EXPECT_EQ(summary.alreadyRunning, 1);
	EXPECT_TRUE(started("bot")) << "in the same launch, at once";
	EXPECT_EQ(status(0).state, ProgramState::RunningNotOurs);
	EXPECT_EQ(fake.probesBegun, 1);

	// The new run also forgets the open port, so this time the process is found while its port
	// still refuses.
	fresh();
	fake.add({7, 0, 0, "overlay-server"});
	launchLoadout("Stream");
	EXPECT_FALSE(started("bot")) << "its port does not answer yet";
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(0).processId, 0u) << "not a process of ours";
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	EXPECT_TRUE(started("bot"));
}

TEST_F(ReadyWaitsTest, WhatDropsWaitingStartsDropsTheHeldEntries)
{
	struct Case {
		const char *what;
		std::function<void()> drop;
	};
	const Case cases[] = {
		{"Quit Apps", [] { closeLaunchedPrograms(); }},
		{"Stop on the starting row", [] { closeEntryAt(0, 0); }},
		{"the launch's quit-on-stop", [] { closeProgramsLaunchedBy(7); }},
		{"switched off", [this] { entry(0).enabled = false; }},
		{"its loadout removed", [] { Config::instance().loadouts.clear(); }},
		{"unload", [] { closeRegistry(); }},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		fresh();
		// The launch is given the number 7, which the quit-on-stop case names again to close what
		// this launch started.
		launchLoadoutSummarized("Stream", 7);
		// Proves that a wait was there to drop; without it the checks below could pass with
		// nothing ever held.
		ASSERT_EQ(status(0).state, ProgramState::Starting);
		test.drop();
		// A state look drops what is no longer wanted.
		if (registryOpen() && !Config::instance().loadouts.empty())
			entryStatuses(stream());
		// Both ways to let the entries go are offered: the port answers, and 70 seconds exceed the
		// timeout of 60. A wait that was still there would start the bot.
		fake.listeningPorts.insert(8080);
		fake.advance(70s);
		EXPECT_FALSE(started("bot"));
		EXPECT_FALSE(started("chat"));
		EXPECT_TRUE(fake.openProbes.empty()) << "the check ended with its wait";
	}
}

// A check dropped with its program drops the entries held for it by any launch: none is left waiting for ever.
TEST_F(ReadyWaitsTest, AQuitOnStopOfTheLaunchThatStartedItDropsWhatALaterLaunchHeldForIt)
{
	launchLoadoutSummarized("Stream", 3);
	// The server already belongs to launch 3, so this launch starts no second one and its entries
	// wait on the same check.
	launchLoadoutSummarized("Stream", 7);
	ASSERT_EQ(status(1).state, ProgramState::Waiting);
	closeProgramsLaunchedBy(3);
	fake.advance(70s);
	// The row must have left Waiting as well: a missing start alone would not show that the hold
	// is gone.
	EXPECT_EQ(status(1).state, ProgramState::NotRunning);
	EXPECT_EQ(status(2).state, ProgramState::NotRunning);
	EXPECT_FALSE(started("bot"));
}

// Start on the row of the entry awaited, while its delay runs, starts it now; what waits for it waits on.
TEST_F(ReadyWaitsTest, StartOnTheAwaitedRowDuringItsDelayKeepsTheEntriesHeldForIt)
{
	// With a delay on the server itself, all three entries wait and no check has begun yet.
	entry(0).delay = 5;
	launchLoadoutSummarized("Stream", 7);
	ASSERT_EQ(status(0).state, ProgramState::Waiting);
	ASSERT_EQ(status(1).state, ProgramState::Waiting);
	EXPECT_EQ(launchGivenEntrySummarized(stream(), 0).started, 1);
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(1).state, ProgramState::Waiting);
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	EXPECT_TRUE(started("bot"));
	fake.advance(2s);
	EXPECT_TRUE(started("chat"));
	// Carries the clock past the fifth second after the launch, when the server's own delay would
	// have ended. The count must still be one.
	fake.advance(10s);
	EXPECT_EQ(std::count_if(fake.calls.begin(), fake.calls.end(),
				[](const FakeCall &call) { return call.fullPath == "/apps/overlay-server"; }),
		  1)
		<< "its dropped delay started it again";
}

TEST_F(ReadyWaitsTest, StopOnAHeldRowDropsThatEntryAlone)
{
	launchLoadout("Stream");
	// Loadout 0, entry 1: the bot. The server goes on starting, and the chat stays held for it.
	closeEntryAt(0, 1);
	EXPECT_EQ(status(1).state, ProgramState::NotRunning);
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	EXPECT_FALSE(started("bot"));
	fake.advance(2s);
	EXPECT_TRUE(started("chat"));
}

TEST_F(ReadyWaitsTest, ARestartGoesThroughStartingAgain)
{
	entry(0).restart = "always";
	// Open before the launch, so the first start is ready without the clock moving.
	fake.listeningPorts.insert(8080);
	launchLoadout("Stream");
	EXPECT_EQ(status(0).state, ProgramState::Running) << "its port answered at once";
	// The fake port does not close with the program, so it is closed here; otherwise the restarted
	// server would be ready at once and Starting would not be seen.
	fake.listeningPorts.clear();
	fake.advance(5s);
	fake.exit(1000, 0);
	fake.advance(0ms);
	EXPECT_EQ(status(0).state, ProgramState::Restarting);
	// The first restart of a series waits one second.
	fake.advance(1s);
	EXPECT_EQ(status(0).state, ProgramState::Starting);
	EXPECT_EQ(status(0).reason, "waiting for port 8080");
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	EXPECT_EQ(status(0).state, ProgramState::Running);
}

TEST_F(ReadyWaitsTest, TheLaunchOutcomeCountsHeldEntriesWaitingUntilTheyStart)
{
	// Declared before the listener, which holds a reference to it and is removed before the test
	// returns.
	std::vector<LaunchSummary> outcomes;
	followLaunchOutcomes();
	const int listener = addLaunchOutcomeListener(
		[&outcomes](const LaunchOutcome &outcome) { outcomes.push_back(outcome.summary); });
	launchLoadout("Stream");
	ASSERT_EQ(outcomes.size(), 1u);
	EXPECT_EQ(outcomes.back().waiting, 2);
	fake.advance(10s);
	// Reads the newest outcome and not their number, so a further report with the same counts does
	// no harm.
	EXPECT_EQ(outcomes.back().waiting, 2) << "still held";
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	// The server and the bot have started; the chat is the one still waiting.
	EXPECT_EQ(outcomes.back().started, 2);
	EXPECT_EQ(outcomes.back().waiting, 1) << "the chat's own delay counts from then";
	fake.advance(2s);
	EXPECT_EQ(outcomes.back().started, 3);
	EXPECT_EQ(outcomes.back().waiting, 0);
	removeLaunchOutcomeListener(listener);
	stopFollowingLaunchOutcomes();
}
