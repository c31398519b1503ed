// Restarting an entry after an end Quickmuster did not ask for: the series' waits and its limit, which ends call for
// a restart, and the restart as the registry, the states, the events and GetStatus show it, on the fake clock.
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "integration/vendor-requests.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"
#include "launch/restart-series.hpp"

#include <gtest/gtest.h>
#include <obs-data.h>
#include <util/base.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// The two table tests call the rules directly: `nextRestart` for the wait and the limit,
// `endCallsForRestart` for which ends count. The fixture's tests then run the same rules through
// real launches of a bot that restarts on failure, next to a chat that does not. Their usual path
// is to end the bot's newest process, advance by zero so that the end is handled, read the pending
// restart, then advance by its wait. Starts are counted from the fake's recorded calls.
TEST(RestartSeriesTable, EachEndOfASeriesWaitsTwiceAsLongUntilTheSixthGivesUp)
{
	struct End {
		std::chrono::seconds at;
		int restart; // 0: given up
		std::chrono::seconds wait;
	};
	// Waits double from one second: 1, 2, 4, 8, 16. The ten minutes count from the first end of a
	// series, and the limit is exclusive: the series begun at 600 s is over at 1200 s exactly. The
	// end at 2000 s comes 800 seconds after that one, so it begins a series too.
	const End ends[] = {
		{0s, 1, 1s},    {5s, 2, 2s},    {10s, 3, 4s},
		{20s, 4, 8s},   {40s, 5, 16s},  {599s, 0, 0s}, // the sixth end within ten minutes of the first
		{600s, 1, 1s},                  // the series given up on is over: the next end begins another
		{610s, 2, 2s},  {1200s, 1, 1s}, // ten minutes after the series' first end: a new series
		{2000s, 1, 1s},
	};
	// Starts empty and is carried from one end to the next; `nextRestart` keeps the series' state
	// in it, so the rows depend on their order.
	std::optional<RestartSeries> series;
	const timers::Clock::time_point origin{};
	for (const End &end : ends) {
		const std::optional<RestartStep> step = nextRestart(series, origin + end.at);
		SCOPED_TRACE("end at " + std::to_string(end.at.count()) + " s");
		if (end.restart == 0) {
			EXPECT_FALSE(step);
			continue;
		}
		// Stops the test before an empty step is read below.
		ASSERT_TRUE(step);
		EXPECT_EQ(step->restart, end.restart);
		EXPECT_EQ(step->wait, end.wait);
	}
	EXPECT_EQ(givenUpReason(), "ended 6 times in 10 minutes; not restarted again");
}

TEST(RestartSeriesTable, WhichEndsCallForARestart)
{
	// An end by signal 9, given as 128 plus the signal's number: 137.
	const platform::ExitStatus killed = 128 + 9;
	struct Case {
		const char *key;
		platform::ExitStatus status;
		bool restarts;
	};
	// Keys match by exact case, so "onfailure" is as unknown as "sometimes", and an unknown key
	// restarts nothing. An exit whose status is not known counts as a failure.
	const Case cases[] = {
		{"", 1, false},
		{"never", 1, false},
		{"sometimes", 1, false},
		{"onfailure", 1, false},
		{"onFailure", 0, false},
		{"onFailure", 1, true},
		{"onFailure", killed, true},
		{"onFailure", platform::unknownExit, true},
		{"always", 0, true},
		{"always", platform::unknownExit, true},
	};
	for (const Case &test : cases)
		EXPECT_EQ(endCallsForRestart(restartPolicyOf(test.key), test.status), test.restarts)
			<< test.key << " " << test.status;
}

namespace {

class Restarts : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
		ProgramEntry bot{"/apps", "bot"};
		bot.restart = "onFailure";
		Config &config = Config::instance();
		config.currentLoadout = "Stream";
		// The chat has no restart key and runs on beside the bot, which shows in the number of
		// processes in the registry.
		config.loadouts = {Loadout{"Stream", {bot, {"/apps", "chat"}}}};
		// Each event becomes a short text, such as "exited bot restarting", so a test can compare
		// kind, name and restart at once.
		listener = addProgramEventListener([this](const ProgramEvent &event) {
			events.push_back((event.kind == ProgramEvent::Started ? "started " : "exited ") + event.name +
					 (event.restarting ? " restarting" : ""));
		});
	}
	void TearDown() override
	{
		// The listener holds this fixture, so it is removed before anything is torn down.
		removeProgramEventListener(listener);
		FakePlatformTest::TearDown();
	}

	const Loadout &stream() { return Config::instance().loadouts.front(); }
	EntryStatus botStatus() { return entryStatuses(stream()).front(); }
	int botStarts() const
	{
		int starts = 0;
		for (const FakeCall &call : fake.calls)
			starts += call.fullPath == "/apps/bot";
		return starts;
	}
	// The bot's process now: the last one started for it.
	platform::ProcessId botProcess() const
	{
		platform::ProcessId id = 0;
		// Keeps the last match, so after restarts it is the newest process, even one that has
		// already ended. Without any bot the result is 0.
		for (const FakeProcess &process : fake.processes)
			id = process.name == "bot" ? process.id : id;
		return id;
	}
	// As GetStatus answers it, with the pending restart and its seconds left when there is one.
	std::string statusOnTheWire()
	{
		obs_data_t *response = obs_data_create();
		getStatusRequest(nullptr, response);
		obs_data_array_t *programs = obs_data_get_array(response, "programs");
		obs_data_t *bot = obs_data_array_item(programs, 0);
		std::ostringstream status;
		status << obs_data_get_string(bot, "status");
		// One of the two keys is enough to print the rest, so an answer of plain "running" proves
		// that both are absent.
		if (obs_data_has_user_value(bot, "restart") || obs_data_has_user_value(bot, "secondsToRestart"))
			status << " " << obs_data_get_int(bot, "restart") << " in "
			       << obs_data_get_double(bot, "secondsToRestart") << " s";
		obs_data_release(bot);
		obs_data_array_release(programs);
		obs_data_release(response);
		return status.str();
	}

	std::vector<std::string> events;
	int listener = 0;
};

} // namespace

TEST_F(Restarts, ACrashingEntryIsRestartedWithTheSeriesWaitsThenFailsWithTheReason)
{
	ASSERT_TRUE(launchLoadout("Stream"));
	const std::chrono::milliseconds waits[] = {1s, 2s, 4s, 8s, 16s};
	for (int restart = 1; restart <= 5; restart++) {
		// With three seconds of running each time, the six ends fall at 3, 7, 12, 19, 30 and 49
		// seconds, all in one series.
		fake.advance(3s);
		fake.exit(botProcess(), 1);
		fake.advance(0ms);
		const EntryStatus waiting = botStatus();
		EXPECT_EQ(waiting.state, ProgramState::Restarting) << restart;
		EXPECT_EQ(waiting.restart, restart);
		EXPECT_DOUBLE_EQ(waiting.secondsToStart, std::chrono::duration<double>(waits[restart - 1]).count());
		EXPECT_EQ(statusOnTheWire(), "restarting " + std::to_string(restart) + " in " +
						     std::to_string(waits[restart - 1].count() / 1000) + " s");
		const LogLine line{LOG_INFO, "Restarting 'bot' in " +
						     std::to_string(waits[restart - 1].count() / 1000) + " s (" +
						     std::to_string(restart) + " of 5)"};
		EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), line), log.lines.end()) << line.text;
		// One millisecond short of the wait there is no new start; the next advance completes it.
		fake.advance(waits[restart - 1] - 1ms);
		EXPECT_EQ(botStarts(), restart) << "not before its wait";
		fake.advance(1ms);
		EXPECT_EQ(botStarts(), restart + 1);
		EXPECT_EQ(botStatus().state, ProgramState::Running);
		EXPECT_EQ(statusOnTheWire(), "running");
	}
	fake.advance(3s);
	fake.exit(botProcess(), 1);
	// Longer than the longest wait of 16 seconds, so a sixth restart would have shown. Six starts
	// are the first one and five restarts.
	fake.advance(60s);
	EXPECT_EQ(botStarts(), 6);
	EXPECT_EQ(botStatus().state, ProgramState::Failed);
	EXPECT_EQ(botStatus().reason, "ended 6 times in 10 minutes; not restarted again");
	// Six processes of the bot and one of the chat.
	EXPECT_EQ(registry().launchedProcesses.size(), 7u) << "each restart is a process of its own in the registry";
	ASSERT_GE(events.size(), 4u);
	// The first two events are the starts of the bot and the chat, so the bot's first end is the
	// third.
	EXPECT_EQ(events[2], "exited bot restarting");
	EXPECT_EQ(events[3], "started bot");
	EXPECT_EQ(events.back(), "exited bot");
}

TEST_F(Restarts, AnEndAskedForOrAPendingRestartDroppedStartsNothingMore)
{
	struct Case {
		const char *what;
		std::function<void()> end;
	};
	const Case cases[] = {
		{"Quit Apps while it runs", [] { closeLaunchedPrograms(); }},
		{"Quit Apps while it waits",
		 [this] {
			 // Ends the bot and has the end handled, so that a restart is pending when the
			 // programs are closed.
			 fake.exit(botProcess(), 1);
			 fake.advance(0ms);
			 closeLaunchedPrograms();
		 }},
		{"Stop on its row while it waits",
		 [this] {
			 fake.exit(botProcess(), 1);
			 fake.advance(0ms);
			 closeEntryAt(0, 0);
		 }},
		{"the launch's quit-on-stop while it waits",
		 [this] {
			 fake.exit(botProcess(), 1);
			 fake.advance(0ms);
			 closeProgramsLaunchedBy(7);
		 }},
		{"switched off while it waits",
		 [this] {
			 fake.exit(botProcess(), 1);
			 fake.advance(0ms);
			 // Changing the config does not drop the restart by itself; the look at the states
			 // that follows does.
			 Config::instance().loadouts.front().programs.front().enabled = false;
			 entryStatuses(stream());
		 }},
		{"a clean exit with onFailure", [this] { fake.exit(botProcess(), 0); }},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		// Clears what the case before left, which ends with a restart pending, and gives closing
		// time to finish. The recorded calls go too, so the starts count from zero.
		closeLaunchedPrograms();
		fake.advance(10s);
		fake.calls.clear();
		// Undoes the case that switched the bot off.
		Config::instance().loadouts.front().programs.front().enabled = true;
		launchLoadoutSummarized("Stream", 7);
		test.end();
		fake.advance(60s);
		EXPECT_EQ(botStarts(), 1);
		EXPECT_NE(botStatus().state, ProgramState::Restarting);

		// Ended for good, the series is over: the next failure is the first restart of a new one.
		Config::instance().loadouts.front().programs.front().enabled = true;
		launchLoadoutSummarized("Stream", 7);
		fake.exit(botProcess(), 1);
		fake.advance(0ms);
		// Several cases already had one failure before their restart was dropped. Had that series
		// lived on, this would be restart 2.
		EXPECT_EQ(botStatus().restart, 1);
	}
}

TEST_F(Restarts, AlwaysRestartsACleanExit)
{
	Config::instance().loadouts.front().programs.front().restart = "always";
	ASSERT_TRUE(launchLoadout("Stream"));
	fake.exit(botProcess(), 0);
	// One second is the first wait of a series, so the second start is due exactly now.
	fake.advance(1s);
	EXPECT_EQ(botStarts(), 2);
}

TEST_F(Restarts, AStartAskedForWhileItWaitsStartsItInPlaceOfTheRestartAsTheFirstOfANewSeries)
{
	const LogLine skipped{LOG_INFO, "Program 'bot' is already running, skipping launch"};
	for (const bool wholeLoadout : {false, true}) {
		for (const std::chrono::seconds delay : {0s, 5s}) {
			SCOPED_TRACE(std::string(wholeLoadout ? "Launch Apps" : "Start on its row") + ", delay " +
				     std::to_string(delay.count()) + " s");
			closeLaunchedPrograms();
			fake.advance(10s);
			fake.calls.clear();
			log.lines.clear();
			Config::instance().loadouts.front().programs.front().delay = static_cast<double>(delay.count());
			launchLoadoutSummarized("Stream", 7);
			// Lets the entry's own delay pass, so the bot runs before it is ended.
			fake.advance(delay);
			fake.exit(botProcess(), 1);
			// One second brings the first restart even when the entry's delay is five: a restart
			// waits for its series and not for the delay.
			fake.advance(1s);
			fake.exit(botProcess(), 1);
			fake.advance(0ms);
			ASSERT_EQ(botStarts(), 2);
			ASSERT_EQ(botStatus().restart, 2) << "the second restart of the series waits";

			// Start on its row starts at once; Launch Apps after the entry's own delay.
			if (wholeLoadout) {
				launchLoadoutSummarized("Stream", 7);
				fake.advance(delay);
			} else {
				EXPECT_EQ(launchGivenEntrySummarized(stream(), 0).started, 1);
			}
			EXPECT_EQ(botStarts(), 3);
			EXPECT_EQ(botStatus().state, ProgramState::Running);
			fake.advance(60s);
			EXPECT_EQ(botStarts(), 3) << "the dropped restart starts nothing when its wait has passed";
			// The count alone would miss one case: with a delay of five seconds, a restart left
			// pending would start the bot after two and the launch would then skip it, again three
			// starts. The skip line in the log would give that away.
			EXPECT_EQ(std::find(log.lines.begin(), log.lines.end(), skipped), log.lines.end());

			fake.exit(botProcess(), 1);
			fake.advance(0ms);
			EXPECT_EQ(botStatus().restart, 1) << "the next failure begins a new series";
			// Back to one second; a third restart of the old series would have waited four.
			EXPECT_DOUBLE_EQ(botStatus().secondsToStart, 1.0);
		}
	}
}
