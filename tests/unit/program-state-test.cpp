/*
 * Launches, ends and quits programs on a fake platform whose clock the tests move by hand, and
 * checks the state, reason, process id and remaining delay that entryStatuses reports for the
 * entries of a loadout. A test prepares the fake's processes, missing files or errors, launches
 * the loadout held in the Config singleton, advances the clock and reads the states anew. Delayed
 * starts, exits and change notices come through fake.advance, which is why some tests advance by 0
 * ms.
 */
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/end-watch.hpp"
#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/platform/timers.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <ostream>

using namespace std::chrono_literals;

// GoogleTest finds this overload through the argument's type and then shows a state by its wire
// name when a comparison fails.
static void PrintTo(ProgramState state, std::ostream *out)
{
	*out << wireName(state);
}

class ProgramStates : public FakePlatformTest {
protected:
	void TearDown() override
	{
		// Closing the registry still works on the fake's processes and timers, so it has to come
		// before the base class's teardown.
		closeRegistry();
		FakePlatformTest::TearDown();
	}

	// Replaces all configured loadouts by this one. The reference points into the Config's vector,
	// so do not keep it across another call.
	const Loadout &loadout(std::vector<ProgramEntry> programs)
	{
		Config::instance().loadouts = {Loadout{"Stream", std::move(programs)}};
		return Config::instance().loadouts.back();
	}
	const Loadout &stream() { return Config::instance().loadouts.back(); }
	ProgramState stateOf(std::size_t index) { return entryStatuses(stream()).at(index).state; }

	static ProgramEntry entry(const char *file) { return {"/apps", file, false}; }
};

TEST_F(ProgramStates, WireNamesAreThePublicOnes)
{
	// The spellings are written out by hand so that a change to any of them fails here.
	const std::pair<ProgramState, const char *> names[] = {
		{ProgramState::Waiting, "waiting"},       {ProgramState::Disabled, "disabled"},
		{ProgramState::Running, "running"},       {ProgramState::RunningNotOurs, "runningNotOurs"},
		{ProgramState::Stopping, "stopping"},     {ProgramState::Opened, "opened"},
		{ProgramState::Failed, "failed"},         {ProgramState::FileMissing, "fileMissing"},
		{ProgramState::NotRunning, "notRunning"},
	};
	for (const auto &name : names)
		EXPECT_STREQ(wireName(name.first), name.second);
}

// A look over a whole loadout passes over the process list once, and once more for each name found there, not once
// per entry: the settings window and the dock look every second. Names compare as the launch compares them.
TEST_F(ProgramStates, ALookOverALoadoutPassesOverTheProcessListOncePerNameFound)
{
	loadout({entry("bot"),
		 entry("chat.exe"),
		 entry("overlay"),
		 {"/other", "chat.exe", false},
		 entry("idle"),
		 entry("sound"),
		 entry("notes")});
	// Only the first entry is started by us; the others can be found running only by their names
	// in the process list.
	launchEntryAtSummarized(0, 0);
	// Differs from "chat.exe" in case alone and still matches. Both entries of that file name
	// count as running, whatever their folder, since it is the name that is compared.
	fake.add({1, 0, 0, "Chat.EXE"});
	// A stranger named like our own running program must not cost a further pass: bot is already
	// known to run, so its name need not be searched for.
	fake.add({2, 0, 0, "bot"});
	fake.missingFiles = {"/apps/sound"};
	const int before = fake.snapshotCount;

	const std::vector<EntryStatus> statuses = entryStatuses(stream());

	EXPECT_EQ(fake.snapshotCount - before, 2) << "one pass finds chat.exe, one more finds nothing else";
	std::vector<ProgramState> states;
	for (const EntryStatus &status : statuses)
		states.push_back(status.state);
	EXPECT_EQ(states, (std::vector<ProgramState>{ProgramState::Running, ProgramState::RunningNotOurs,
						     ProgramState::NotRunning, ProgramState::RunningNotOurs,
						     ProgramState::NotRunning, ProgramState::FileMissing,
						     ProgramState::NotRunning}));
}

TEST_F(ProgramStates, EachEntryShowsWhatItIsDoing)
{
	ProgramEntry later = entry("later");
	later.delay = 5;
	ProgramEntry off = entry("off");
	off.enabled = false;
	loadout({entry("bot"), later, off, entry("stranger"), {"/docs", "notes.txt", false}});
	// There before the launch, which therefore does not start another one.
	fake.add({1, 0, 0, "stranger"});
	launchLoadout("Stream");
	// Added after the launch, so never started.
	Config::instance().loadouts.back().programs.push_back(entry("gone"));
	Config::instance().loadouts.back().programs.push_back(entry("idle"));
	fake.missingFiles = {"/apps/gone"};
	// Two of the five seconds of delay pass, so "later" is still waiting, with 5 - 2 = 3 seconds
	// to go.
	fake.advance(2s);

	const std::vector<ProgramState> states = {
		ProgramState::Running, ProgramState::Waiting,     ProgramState::Disabled,  ProgramState::RunningNotOurs,
		ProgramState::Opened,  ProgramState::FileMissing, ProgramState::NotRunning};
	for (std::size_t index = 0; index < states.size(); index++)
		EXPECT_EQ(stateOf(index), states[index]) << stream().programs[index].executable;
	EXPECT_EQ(entryStatuses(stream()).at(0).processId, 1000u);
	EXPECT_DOUBLE_EQ(entryStatuses(stream()).at(1).secondsToStart, 3.0);
	EXPECT_EQ(entryStatuses(stream()).size(), states.size()) << "one state per entry";
}

// Where several rows hold, the first wins.
TEST_F(ProgramStates, TheFirstRowThatHoldsWins)
{
	ProgramEntry offAndMissing = entry("off");
	offAndMissing.enabled = false;
	loadout({entry("bot"), offAndMissing, entry("elsewhere"), entry("broken")});
	fake.add({1, 0, 0, "bot"});
	// With all four files missing, each entry would also qualify as FileMissing, so each
	// expectation below shows another state ranking above it.
	fake.missingFiles = {"/apps/bot", "/apps/off", "/apps/elsewhere", "/apps/broken"};
	fake.startError = 2;
	// Limits the start error to this one file; "elsewhere" starts although its file is listed as
	// missing.
	fake.failStartOf = "/apps/broken";

	launchLoadout("Stream");
	// Added only after the launch: had it been there before, our own would not have been started,
	// as with bot.
	fake.add({2, 0, 0, "elsewhere"});

	EXPECT_EQ(stateOf(0), ProgramState::RunningNotOurs) << "found running, so not started: not ours";
	EXPECT_EQ(stateOf(1), ProgramState::Disabled);
	EXPECT_EQ(stateOf(2), ProgramState::Running) << "ours, and a stranger of the same name started since";
	EXPECT_EQ(stateOf(3), ProgramState::Failed) << "a failure says more than a missing file";
}

TEST_F(ProgramStates, OursRunningBeatsAStrangerOfTheSameName)
{
	loadout({entry("bot")});
	launchLoadout("Stream");
	fake.add({1, 0, 0, "bot"});
	EXPECT_EQ(stateOf(0), ProgramState::Running);
	// The id has to be that of the process we started, 1000, and not the stranger's 1.
	EXPECT_EQ(entryStatuses(stream()).at(0).processId, 1000u);
}

TEST_F(ProgramStates, FailuresSayWhyInWordsAndInTheLog)
{
	// Programs fail through startError and documents through openCode. The number 2 gives the same
	// words in both, while 193 has no words of its own and is shown as a number.
	const struct {
		const char *what;
		int startError;
		int openCode;
		const char *file;
		const char *reason;
	} cases[] = {
		{"a missing program", 2, 42, "bot", "file not found"},
		{"no permission", 5, 42, "bot", "permission denied"},
		{"another number", 193, 42, "bot", "error 193"},
		{"a missing document", 0, 2, "notes.txt", "file not found"},
		{"no application for the document", 0, 31, "notes.txt", "no application opens this file"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		log.lines.clear();
		fake.startError = test.startError;
		fake.openCode = test.openCode;
		loadout({entry(test.file)});

		launchLoadout("Stream");

		EXPECT_EQ(stateOf(0), ProgramState::Failed);
		EXPECT_EQ(entryStatuses(stream()).at(0).reason, test.reason);
		// The reason is the middle one of exactly three lines, so a launch that logs one line more
		// or less fails here.
		ASSERT_EQ(log.lines.size(), 3u);
		EXPECT_EQ(log.lines[1],
			  (LogLine{LOG_INFO, std::string("Reason for '") + test.file + "': " + test.reason}));
	}
}

TEST_F(ProgramStates, AnOpenerDecidesOpenedOrFailed)
{
	const struct {
		int status;
		ProgramState state;
		const char *reason;
	} cases[] = {
		{0, ProgramState::Opened, ""},
		{3, ProgramState::Failed, "no application opens this file"},
		{2, ProgramState::Failed, "file not found"},
		{4, ProgramState::Failed, "error 4"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.status);
		// The opener ends 100 ms after the launch with the given status, and only then is the
		// entry decided. Its numbers are read differently from the open codes above: here 3, not
		// 31, means that no application opens the file.
		fake.opener = {true, 100ms, test.status};
		loadout({{"/docs", "notes.qmunknown", false}});
		launchLoadout("Stream");
		EXPECT_EQ(stateOf(0), ProgramState::NotRunning) << "undecided";
		fake.advance(100ms);
		EXPECT_EQ(stateOf(0), test.state);
		EXPECT_EQ(entryStatuses(stream()).at(0).reason, test.reason);
	}
}

// A program that exits with a failing status within two seconds of its start did not start; one that ran longer,
// exited well or was ended by Quit Apps simply is not running. Every code but 0 fails, Windows's NTSTATUS codes
// (negative as 32-bit numbers) included, and those from 0x80000000 up read in hexadecimal.
TEST_F(ProgramStates, AnExitAtOnceWithAFailingStatusIsAFailure)
{
	// On Windows a process that still runs also reports 259, so that number must not be mistaken
	// for one still running. 139 lies below 0x80000000 and is shown in decimal, 0xC0000135 lies
	// above it and is shown in hexadecimal. An exit the system does not tell is no failure, and
	// neither is 143 after a quit, though both come within two seconds.
	const struct {
		const char *what;
		std::chrono::milliseconds after;
		platform::ExitStatus code;
		bool quit;
		ProgramState state;
		const char *reason;
	} cases[] = {
		{"fails at once", 1500ms, 1, false, ProgramState::Failed, "exited at once with code 1"},
		{"crashes at once", 10ms, 139, false, ProgramState::Failed, "exited at once with code 139"},
		{"exits at once with STILL_ACTIVE's number", 10ms, 259, false, ProgramState::Failed,
		 "exited at once with code 259"},
		{"misses a DLL", 10ms, 0xC0000135, false, ProgramState::Failed, "exited at once with code 0xC0000135"},
		{"exits at once with -1", 10ms, 0xFFFFFFFF, false, ProgramState::Failed,
		 "exited at once with code 0xFFFFFFFF"},
		{"ends in a way the system does not tell", 10ms, platform::unknownExit, false, ProgramState::NotRunning,
		 ""},
		{"fails later", 2500ms, 1, false, ProgramState::NotRunning, ""},
		{"exits well at once", 10ms, 0, false, ProgramState::NotRunning, ""},
		{"ended by Quit Apps", 10ms, 143, true, ProgramState::NotRunning, ""},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		log.lines.clear();
		loadout({entry("bot")});
		launchLoadout("Stream");
		// The fake numbers its processes upwards, so the one just launched has the id before the
		// next free one. It differs in each round.
		const platform::ProcessId id = fake.find(fake.nextId - 1)->id;
		fake.advance(test.after);
		if (test.quit)
			closeLaunchedPrograms();
		fake.exit(id, test.code);
		fake.advance(0ms);

		EXPECT_EQ(stateOf(0), test.state);
		EXPECT_EQ(entryStatuses(stream()).at(0).reason, test.reason);
		const bool logged = !log.lines.empty() && log.lines.back().text.rfind("Reason for 'bot'", 0) == 0;
		// A reason is logged exactly when the case expects one, so the cases without a reason also
		// check that the log stays free of it.
		EXPECT_EQ(logged, *test.reason != '\0');
		if (logged) {
			EXPECT_EQ(log.lines.back(),
				  (LogLine{LOG_INFO, std::string("Reason for 'bot': ") + test.reason}));
		}
		// All rounds share one test without a teardown in between. Running the clock past every
		// wait and releasing what was launched keeps one round's programs out of the next.
		fake.advance(gracePeriod + forcedEndWait);
		releaseLaunchedProcesses();
	}
}

TEST_F(ProgramStates, StoppingLastsUntilTheProgramHasGone)
{
	loadout({entry("stubborn")});
	launchLoadout("Stream");
	// Ignores being asked to end, so it goes only when it is forced after the grace period.
	fake.find(1000)->endsAfterAsking = std::nullopt;

	closeLaunchedPrograms();
	EXPECT_EQ(stateOf(0), ProgramState::Stopping);
	fake.advance(gracePeriod - 1ms);
	EXPECT_EQ(stateOf(0), ProgramState::Stopping);
	// This step reaches the moment of forcing; that the program has gone is noticed at the next
	// look, one watchInterval later.
	fake.advance(1ms);
	fake.advance(watchInterval);
	EXPECT_EQ(stateOf(0), ProgramState::NotRunning);
}

TEST_F(ProgramStates, ANewStartForgetsTheLastFailure)
{
	loadout({entry("bot")});
	fake.startError = 2;
	launchLoadout("Stream");
	ASSERT_EQ(stateOf(0), ProgramState::Failed);
	fake.startError = 0;
	launchLoadout("Stream");
	EXPECT_EQ(stateOf(0), ProgramState::Running);
	closeLaunchedPrograms();
	fake.advance(watchInterval);
	// Running alone could merely hide the old failure. Once the program has ended, NotRunning
	// shows that the failure was really dropped.
	EXPECT_EQ(stateOf(0), ProgramState::NotRunning);
}

TEST_F(ProgramStates, ListenersHearStartsExitsAndChanges)
{
	ProgramEntry later = {"/apps", "later", false};
	later.delay = 1;
	later.name = "Later one";
	// The document is entry 0 and raises no event when opened, so the first one heard carries
	// index 1. An entry without a name is announced by its file name, as bot is.
	loadout({{"/docs", "notes.txt", false}, entry("bot"), later});
	std::vector<std::string> heard;
	const int events = addProgramEventListener([&](const ProgramEvent &event) {
		heard.push_back(std::string(event.kind == ProgramEvent::Started ? "started " : "exited ") +
				event.loadout + " " + std::to_string(event.index) + " " + event.name);
	});
	int changes = 0;
	const int changed = addStateChangeListener([&] { changes++; });

	launchLoadout("Stream");
	EXPECT_EQ(heard, std::vector<std::string>{"started Stream 1 bot"});
	EXPECT_EQ(changes, 0) << "heard on the event loop, not inside the launch";
	fake.advance(0ms);
	EXPECT_EQ(changes, 1) << "one launch is one change";

	// The second of delay runs out and starts "Later one"; process 1000, which exits next, is bot.
	fake.advance(1s);
	fake.exit(1000, 0);
	fake.advance(0ms);
	EXPECT_EQ(heard, (std::vector<std::string>{"started Stream 1 bot", "started Stream 2 Later one",
						   "exited Stream 1 bot"}));
	// The launch, the delayed start and the exit make at least three; further notices are allowed.
	EXPECT_GE(changes, 3);

	removeProgramEventListener(events);
	removeStateChangeListener(changed);
	const int before = changes;
	// "Later one" still runs, so quitting it would raise an exit and changes. The unchanged counts
	// therefore show that both listeners are gone.
	closeLaunchedPrograms();
	fake.advance(gracePeriod + forcedEndWait);
	EXPECT_EQ(heard.size(), 3u);
	EXPECT_EQ(changes, before);
	EXPECT_EQ(fake.pendingTimers(), 0u);
}
