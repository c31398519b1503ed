// An entry's own settings at launch and at close: its arguments reach the platform, a switched-off entry never starts,
// a delayed one starts on the event loop after its delay, and one kept running outlives "Quit Apps".
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/end-watch.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

using namespace std::chrono_literals;

namespace {

class EntrySettings : public FakePlatformTest {
protected:
	// The defaults give an entry that starts at once and is closed with the others, so each test
	// spells out only the setting it is about. The folder is fixed, so the full path to expect is
	// "/apps/" plus the file.
	static ProgramEntry entry(const char *file, double delay = 0, bool enabled = true, bool keepRunning = false)
	{
		ProgramEntry program{"/apps", file};
		program.delay = delay;
		program.enabled = enabled;
		program.keepRunning = keepRunning;
		return program;
	}

	// Appends to the shared configuration, so the first loadout added is index 0 and the next is
	// index 1. Adding one may move the others in memory, so take references into the loadouts only
	// afterwards.
	void addLoadout(const std::string &name, std::vector<ProgramEntry> programs)
	{
		Config::instance().loadouts.push_back(Loadout{name, std::move(programs)});
	}

	// Full paths in the order the fake platform was asked to start them. The list covers
	// everything since the calls were last cleared, so a test that launches in rounds has to clear
	// them itself.
	std::vector<std::string> started() const
	{
		std::vector<std::string> files;
		for (const FakeCall &call : fake.calls)
			files.push_back(call.fullPath);
		return files;
	}
};

} // namespace

TEST_F(EntrySettings, TheArgumentTextReachesThePlatformAsTyped)
{
	ProgramEntry bot = entry("bot");
	bot.arguments = "--channel \"my stream\" x$HOME";
	addLoadout("Stream", {bot, entry("plain")});
	ASSERT_TRUE(launchLoadout("Stream"));
	ASSERT_EQ(fake.calls.size(), 2u);
	EXPECT_EQ(fake.calls[0].arguments, "--channel \"my stream\" x$HOME");
	EXPECT_EQ(fake.calls[1].arguments, "");
}

TEST_F(EntrySettings, ASwitchedOffEntryNeverStarts)
{
	// "later-off" is both delayed and switched off, so this also covers the path where a timer
	// could have been set. The five seconds below run well past its two.
	addLoadout("Stream", {entry("one"), entry("off", 0, false), entry("later-off", 2, false)});
	ASSERT_TRUE(launchLoadout("Stream"));
	fake.advance(5s);
	EXPECT_EQ(started(), std::vector<std::string>{"/apps/one"});
	EXPECT_EQ(fake.pendingTimers(), 0u);
}

TEST_F(EntrySettings, ADelayedEntryStartsAfterItsDelayWithTheRunningCheckMadeThen)
{
	addLoadout("Stream", {entry("late", 1.5), entry("now"), entry("later", 3)});
	ASSERT_TRUE(launchLoadout("Stream"));
	EXPECT_EQ(started(), std::vector<std::string>{"/apps/now"}) << "launching returns before any delay";

	// One millisecond short of the 1.5 s delay and then exactly on it, which pins the start to the
	// delay itself.
	fake.advance(1499ms);
	EXPECT_EQ(started().size(), 1u);
	fake.advance(1ms);
	EXPECT_EQ(started(), (std::vector<std::string>{"/apps/now", "/apps/late"}));

	// Started by the user meanwhile: the check at its own start finds it.
	FakeProcess user;
	// The file name is what ties this process to the entry: it was not started by the launcher and
	// has no handle in the registry.
	user.id = 7;
	user.name = "later";
	fake.add(user);
	// The clock stands at 1.5 s, so this moves it to 3.5 s, past the 3 s at which "later" is due.
	fake.advance(2s);
	EXPECT_EQ(started().size(), 2u);
	EXPECT_EQ(log.lines.back(), (LogLine{LOG_INFO, "Program 'later' is already running, skipping launch"}));
}

TEST_F(EntrySettings, LaunchingAgainSchedulesNoEntryThatIsAlreadyWaiting)
{
	addLoadout("Stream", {entry("late", 2)});
	ASSERT_TRUE(launchLoadout("Stream"));
	// Half of the delay has passed. A start scheduled anew by the second launch would be due at 3
	// s, so finding it at 2 s shows that the first timer was kept.
	fake.advance(1s);
	ASSERT_TRUE(launchLoadout("Stream"));
	EXPECT_EQ(fake.pendingTimers(), 1u);
	fake.advance(1s);
	EXPECT_EQ(started(), std::vector<std::string>{"/apps/late"}) << "at the first launch's time, once";
	// Long enough for a second timer, had one been set, to fire and show up as another start.
	fake.advance(5s);
	EXPECT_EQ(started().size(), 1u);
}

TEST_F(EntrySettings, QuitAppsAndUnloadCancelTheStartsStillWaiting)
{
	addLoadout("Stream", {entry("late", 2)});
	ASSERT_TRUE(launchLoadout("Stream"));
	closeLaunchedPrograms();
	fake.advance(5s);
	EXPECT_TRUE(started().empty()) << "Quit Apps cancelled it";

	ASSERT_TRUE(launchLoadout("Stream"));
	closeRegistry();
	// Opened again before the clock moves, so that the start stays away because closing dropped
	// it, not because no registry was open when it fell due.
	openRegistry();
	fake.advance(5s);
	EXPECT_TRUE(started().empty()) << "unload cancelled it";
	EXPECT_EQ(fake.pendingTimers(), 0u);
}

TEST_F(EntrySettings, AProgramKeptRunningOutlivesQuitAppsAndTheOthersEnd)
{
	addLoadout("Stream", {entry("kept", 0, true, true), entry("ended")});
	ASSERT_TRUE(launchLoadout("Stream"));
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	// Copied out before closing, because closing removes entries from the list. Index 0 is "kept",
	// the first entry of the loadout.
	const platform::ProcessHandle kept = registry().launchedProcesses[0];

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(registry().launchedProcesses, std::vector<platform::ProcessHandle>{kept}) << "it stays registered";
	EXPECT_TRUE(fake.find(fake.handles[kept].id)->alive);
	EXPECT_EQ(fake.terminated.size(), 1u);
	EXPECT_NE(fake.terminated[0], fake.handles[kept].id);
	closeLaunchedPrograms();
	EXPECT_TRUE(fake.find(fake.handles[kept].id)->alive) << "every time";
}

TEST_F(EntrySettings, ALaunchSaysWhatItStartedFoundRunningFailedLeftWaitingAndSkipped)
{
	// Each of the six entries ends in exactly one count: "one" and "notes.txt" started, "running"
	// found running, "late" waiting, "off" disabled and "broken" failed, so 2 + 1 + 1 + 1 + 1 = 6.
	ProgramEntry named = entry("broken");
	// Unlike its file, this name is what the failure is expected to be reported under.
	named.name = "Broken bot";
	addLoadout("Stream", {entry("one"), entry("running"), entry("late", 2), entry("off", 0, false),
			      entry("notes.txt"), named});
	FakeProcess user;
	user.id = 7;
	user.name = "running";
	fake.add(user);
	fake.failStartOf = "/apps/broken";
	fake.startError = 2;

	const LaunchSummary summary = launchLoadoutSummarized("Stream");
	EXPECT_TRUE(summary.found);
	EXPECT_EQ(summary.started, 2) << "a program and a document";
	EXPECT_EQ(summary.alreadyRunning, 1);
	EXPECT_EQ(summary.waiting, 1);
	EXPECT_EQ(summary.disabled, 1);
	EXPECT_EQ(summary.failed, 1);
	ASSERT_EQ(summary.failures.size(), 1u);
	EXPECT_EQ(summary.failures[0].name, "Broken bot");
	EXPECT_EQ(summary.failures[0].error, 2);

	EXPECT_FALSE(launchLoadoutSummarized("Nope").found);
}

TEST_F(EntrySettings, ATaggedLaunchIsEndedAloneWithItsWaitingStarts)
{
	addLoadout("Live", {entry("live"), entry("live-late", 1)});
	addLoadout("Other", {entry("other")});
	// 42 tags this launch, and the untagged one below must survive its end. Only "live" counts as
	// started, since "live-late" still waits for its second.
	ASSERT_EQ(launchLoadoutSummarized("Live", 42).started, 1);
	ASSERT_TRUE(launchLoadout("Other"));
	EXPECT_EQ(programsToClose(), 2u);

	// Counts the running program only. The waiting start is dropped by the same call without
	// adding to the number.
	EXPECT_EQ(closeProgramsLaunchedBy(42), 1u);
	fake.advance(2s);
	EXPECT_EQ(started(), (std::vector<std::string>{"/apps/live", "/apps/other"})) << "its waiting start is dropped";
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(fake.find(fake.handles[registry().launchedProcesses[0]].id)->name, "other");
	EXPECT_EQ(closeProgramsLaunchedBy(42), 0u);
}

TEST_F(EntrySettings, OneEntryStartsAndEndsAloneByTheLoadoutsRules)
{
	// The tests below address entries by loadout index and then entry index: 0 is "chat", 1 "bot",
	// 2 "off" and 3 "kept".
	addLoadout("Stream", {entry("chat"), entry("bot"), entry("off", 0, false), entry("kept", 0, true, true)});
	EXPECT_EQ(launchEntryAtSummarized(0, 1).started, 1);
	EXPECT_EQ(started(), std::vector<std::string>{"/apps/bot"});
	EXPECT_EQ(launchEntryAtSummarized(0, 1).alreadyRunning, 1);
	EXPECT_EQ(launchEntryAtSummarized(0, 2).disabled, 1) << "switched off, it does not start from its row either";
	EXPECT_FALSE(launchEntryAtSummarized(0, 9).found);
	ASSERT_TRUE(launchLoadout("Stream"));
	// "bot" was already running from its own start, so the launch adds "chat" and "kept" to it,
	// while "off" stays out.
	ASSERT_EQ(registry().launchedProcesses.size(), 3u);

	EXPECT_EQ(closeEntryAt(0, 1), 1u);
	EXPECT_EQ(fake.terminated.size(), 1u);
	EXPECT_EQ(fake.find(fake.terminated[0])->name, "bot");
	EXPECT_EQ(closeEntryAt(0, 3), 0u) << "kept running, as at Quit Apps";
	// An index past the last loadout closes nothing and returns zero.
	EXPECT_EQ(closeEntryAt(5, 0), 0u);
	EXPECT_EQ(registry().launchedProcesses.size(), 2u);
}

// A start that waits is its entry's until the timer fires: Stop on the row, removing the entry or switching it off
// drop it (the row no longer reads "Waiting"), and what the timer starts is the entry as the loadout then holds it.
TEST_F(EntrySettings, AWaitingStartIsDroppedWithItsEntryAndStartsTheEntryAsItIsThen)
{
	using Change = void (*)(std::vector<ProgramEntry> & programs);
	// Each case edits the loadout or presses Stop while entry 1 waits. The state is what row 1
	// should then read; for "removed" it is not compared, because that row is gone.
	const struct {
		const char *what;
		Change change;
		bool stop;
		ProgramState state;
	} drops[] = {
		{"Stop on its row", [](std::vector<ProgramEntry> &) {}, true, ProgramState::NotRunning},
		{"switched off", [](std::vector<ProgramEntry> &programs) { programs[1].enabled = false; }, false,
		 ProgramState::Disabled},
		{"removed", [](std::vector<ProgramEntry> &programs) { programs.erase(programs.begin() + 1); }, false,
		 ProgramState::NotRunning},
	};
	for (const auto &test : drops) {
		SCOPED_TRACE(test.what);
		Config::instance().loadouts.clear();
		fake.calls.clear();
		addLoadout("Stream", {entry("now"), entry("late", 2)});
		ASSERT_TRUE(launchLoadout("Stream"));
		// Taken anew in each round, since clearing the loadouts at the top ends the life of the
		// earlier one.
		std::vector<ProgramEntry> &programs = Config::instance().loadouts[0].programs;
		ASSERT_EQ(entryStatuses(Config::instance().loadouts[0]).at(1).state, ProgramState::Waiting);
		test.change(programs);
		if (test.stop) {
			EXPECT_EQ(closeEntryAt(0, 1), 0u) << "nothing was running to be told to end";
		}
		if (programs.size() > 1) {
			EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(1).state, test.state);
		}
		fake.advance(3s);
		EXPECT_EQ(started(), std::vector<std::string>{"/apps/now"});
		EXPECT_EQ(fake.pendingTimers(), 0u);
		// Ends "now" and lets the grace period pass, so that the next round does not find it
		// already running and skip it.
		closeLaunchedPrograms();
		fake.advance(gracePeriod);
	}

	// Moved down, ticked "minimised" and kept running while it waited: started so, at its new place.
	Config::instance().loadouts.clear();
	fake.calls.clear();
	addLoadout("Stream", {entry("late", 2), entry("now")});
	ASSERT_TRUE(launchLoadout("Stream"));
	std::vector<ProgramEntry> &programs = Config::instance().loadouts[0].programs;
	std::swap(programs[0], programs[1]);
	programs[1].minimized = true;
	programs[1].keepRunning = true;
	// "now" started before the listener was added, so only the delayed start is recorded here.
	std::vector<std::size_t> startedAt;
	const int listener = addProgramEventListener([&](const ProgramEvent &event) {
		if (event.kind == ProgramEvent::Started)
			startedAt.push_back(event.index);
	});
	fake.advance(2s);
	// Removed before the vector it captures by reference goes out of scope.
	removeProgramEventListener(listener);
	ASSERT_EQ(fake.calls.size(), 2u);
	EXPECT_EQ(fake.calls[1].fullPath, "/apps/late");
	EXPECT_TRUE(fake.calls[1].minimized);
	EXPECT_EQ(startedAt, std::vector<std::size_t>{1});
	// Both programs run, but only "now" counts. "late" was scheduled before it was ticked to be
	// kept running, so the setting is taken from the entry as it stands at the start.
	EXPECT_EQ(programsToClose(), 1u) << "the one kept running, as the entry now says, is not closed";
}

// Launching again leaves a delayed entry whose program runs as it is: "Running", not waiting to start once more.
TEST_F(EntrySettings, LaunchingAgainLeavesARunningDelayedEntryRunning)
{
	addLoadout("Stream", {entry("late", 2)});
	ASSERT_TRUE(launchLoadout("Stream"));
	fake.advance(2s);
	ASSERT_EQ(started(), std::vector<std::string>{"/apps/late"});
	// Leaves only the second launch's lines for the exact comparison below.
	log.lines.clear();

	const LaunchSummary again = launchLoadoutSummarized("Stream");
	EXPECT_EQ(again.alreadyRunning, 1);
	// The running check is made at the launch itself here, so no timer is set that would only find
	// the program two seconds later.
	EXPECT_EQ(again.waiting, 0);
	EXPECT_EQ(entryStatuses(Config::instance().loadouts[0]).at(0).state, ProgramState::Running);
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, "Program 'late' is already running, skipping launch"}}));
	EXPECT_EQ(fake.pendingTimers(), 0u);
}
