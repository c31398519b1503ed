// Entry states against real programs: exits are heard through the pidfd on the event loop, the name check finds what
// the user started, the file check looks at the real file.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <sys/stat.h>

#include <cstdio>

#include <util/base.h>

#include <ostream>

// Takes entries through their states by launching, closing, starting programs from outside and
// changing files, and compares entryStatuses with the events a listener recorded. The listener is
// added after the base set-up and removed before the base tear-down. Statuses are read from the
// loadout "System test", so a test either launches first or adds that loadout itself. Waiting goes
// through waitFor, which runs the event loop that delivers exits. PrintTo makes GoogleTest show a
// state by its wire name when a comparison fails.
static void PrintTo(ProgramState state, std::ostream *out)
{
	*out << wireName(state);
}

class SystemStates : public SystemTest {
protected:
	void SetUp() override
	{
		SystemTest::SetUp();
		// Each event becomes one string, such as "started " and the name, so order and count can
		// be compared directly.
		listener = addProgramEventListener([this](const ProgramEvent &event) {
			heard.push_back((event.kind == ProgramEvent::Started ? "started " : "exited ") + event.name);
		});
	}
	void TearDown() override
	{
		// The callback holds a pointer to this fixture and must not outlive it.
		removeProgramEventListener(listener);
		SystemTest::TearDown();
	}

	static EntryStatus statusOf(std::size_t index)
	{
		return entryStatuses(*Config::instance().findLoadout("System test")).at(index);
	}

	std::string script(const std::string &base, const std::string &body)
	{
		return scratch.write(scratch.folder("programs"), uniqueName(base), "#!/bin/sh\n" + body + "\n", 0755);
	}

	std::vector<std::string> heard;
	int listener = 0;
};

TEST_F(SystemStates, AProgramRunsIsStoppedAndHasGone)
{
	// Waits without a child of its own, which would inherit the ignored SIGTERM.
	const std::string program =
		script("stubborn", "trap '' TERM\necho ready >\"$0.ready\"\nwhile :; do read line <\"$0.fifo\"; done");
	// Opening a fifo for reading blocks until a writer comes, and none does. It has to exist
	// before the launch, or the redirection would fail and the loop would spin.
	mkfifo((program + ".fifo").c_str(), 0600);
	const std::string name = program.substr(program.rfind('/') + 1);
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses.at(0)));
	// The script writes this file after setting its trap, so the SIGTERM sent later cannot end it
	// early and hide the Stopping state.
	ASSERT_TRUE(waitFor([&] { return !readFile(program + ".ready").empty(); }));

	EXPECT_EQ(statusOf(0).state, ProgramState::Running);
	EXPECT_EQ(statusOf(0).processId, static_cast<std::uint32_t>(pid));
	EXPECT_EQ(heard, std::vector<std::string>{"started " + name});

	ASSERT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(statusOf(0).state, ProgramState::Stopping);
	ASSERT_TRUE(waitFor([] { return statusOf(0).state != ProgramState::Stopping; }));
	// A zombie counts as ended, because the state may change before the process has been reaped.
	EXPECT_TRUE(isGone(pid) || isZombie(pid));
	EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning) << "ended by Quit Apps: no failure";
	// The exit event is awaited separately, as it need not have been heard when the state changes.
	ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));
	EXPECT_EQ(heard.back(), "exited " + name);
}

// Heard only through the event loop: nothing in the test calls into the backend while it waits.
TEST_F(SystemStates, AProgramThatExitsAtOnceWithAFailingStatusFailed)
{
	// A null reason marks the case that must not count as a failure. 134 is 128 plus 6, the number
	// of SIGABRT, as shells report a death by signal.
	const struct {
		const char *what;
		std::string program;
		const char *reason;
	} cases[] = {
		{"exits with 3", script("quitter", "exit 3"), "exited at once with code 3"},
		{"aborts", scratch.install(QUICKMUSTER_CRASH_HELPER, scratch.folder("programs"), uniqueName("crash")),
		 "exited at once with code 134"},
		{"exits well", script("finisher", "exit 0"), nullptr},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		// Emptied each round, so that two events mean this program's start and its exit.
		heard.clear();
		log.lines.clear();
		ASSERT_TRUE(launchAll({entryFor(test.program)}));
		ASSERT_TRUE(waitFor([&] { return heard.size() == 2; }));

		const std::string name = test.program.substr(test.program.rfind('/') + 1);
		EXPECT_EQ(heard.back(), "exited " + name);
		if (test.reason) {
			EXPECT_EQ(statusOf(0).state, ProgramState::Failed);
			EXPECT_EQ(statusOf(0).reason, test.reason);
			EXPECT_EQ(log.lines.back(), (LogLine{LOG_INFO, "Reason for '" + name + "': " + test.reason}));
		} else {
			EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning);
		}
		releaseLaunchedProcesses();
	}
}

TEST_F(SystemStates, AProgramTheUserStartedRunsButIsNotOurs)
{
	const std::string folder = scratch.folder("programs");
	const std::string program = scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("theirs"));
	Config::instance().loadouts.push_back({"System test", {entryFor(program)}});
	EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning);

	const pid_t stranger = startStranger({program});
	// No wait is needed: startStranger returns once the command line can be read, which is what
	// names the process.
	EXPECT_EQ(statusOf(0).state, ProgramState::RunningNotOurs);
	// The state tells that it runs, but the id stays 0 for a process that is not ours.
	EXPECT_EQ(statusOf(0).processId, 0u);
	killStranger(stranger);
	// killStranger has also reaped the process, so the name is already gone from the process
	// table.
	EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning);
}

TEST_F(SystemStates, AMissingFileIsSeenWhenAskedAndItsStartFails)
{
	const std::string folder = scratch.folder("programs");
	Config::instance().loadouts.push_back({"System test", {{folder, "absent", false}}});
	// The file is looked at on each query: creating it is enough to turn FileMissing into
	// NotRunning, with no launch between.
	EXPECT_EQ(statusOf(0).state, ProgramState::FileMissing);
	scratch.write(folder, "absent", "#!/bin/sh\nexit 0\n", 0755);
	EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning);
	std::remove((folder + "/absent").c_str());

	EXPECT_FALSE(launchAll({{folder, "absent", false}}));
	// After a start was tried, the same absent file reads as Failed with a reason, no longer as
	// FileMissing.
	EXPECT_EQ(statusOf(0).state, ProgramState::Failed);
	EXPECT_EQ(statusOf(0).reason, "file not found");
}

TEST_F(SystemStates, ADocumentIsOpenedOnceTheOpenerSucceeds)
{
	const std::string folder = scratch.folder("docs");
	scratch.write(folder, "notes.txt", "hello\n");
	PathOverride path(PathOverride::withStandInOpener());

	ASSERT_TRUE(launchAll({{folder, "notes.txt", false}}));
	ASSERT_TRUE(waitFor([] { return statusOf(0).state == ProgramState::Opened; }));
	EXPECT_TRUE(heard.empty()) << "a document is no program";
}

TEST_F(SystemStates, ADelayedStartWaitsAndASwitchedOffEntryIsDisabled)
{
	// Copies of names of their own: another run's helpers would be found running.
	const std::string folder = scratch.folder("programs");
	ProgramEntry later = entryFor(scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName("later")));
	// Long enough that the start cannot come due while the checks below run.
	later.delay = 30;
	ProgramEntry off = entryFor(QUICKMUSTER_CRASH_HELPER);
	off.enabled = false;
	ASSERT_TRUE(launchAll({later, off}));

	EXPECT_EQ(statusOf(0).state, ProgramState::Waiting);
	// The remaining time counts down from 30, and the lower bound leaves one second for the launch
	// and the queries.
	EXPECT_GT(statusOf(0).secondsToStart, 29.0);
	EXPECT_LE(statusOf(0).secondsToStart, 30.0);
	EXPECT_EQ(statusOf(1).state, ProgramState::Disabled);
	// Closing also drops a start that is still pending, so the entry goes from Waiting to
	// NotRunning without having run.
	closeLaunchedPrograms();
	EXPECT_EQ(statusOf(0).state, ProgramState::NotRunning);
}
