/*
 * Checks how loadouts and single programs are launched, against a scripted platform that notes
 * each start and open instead of performing it. A launch looks up the loadout, then for each
 * program skips it if a process of that name runs, and otherwise starts it or hands it to the
 * opener. Started processes go into the registry in order, opened documents do not. Where the
 * opener takes its time, the outcome is logged later, so those tests move the fake clock forward
 * and look at the log at each step.
 */
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/launch.hpp"
#include "launch/opener-watch.hpp"
#include "launch/process-closer.hpp"
#include "launch/platform/timers.hpp"
#include "launch/registry.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

using namespace std::chrono_literals;

class Launcher : public FakePlatformTest {
protected:
	void TearDown() override
	{
		// Whatever a failed test left being watched is finished here, not in the next test.
		closeRegistry();
		FakePlatformTest::TearDown();
	}

	// Adds to the shared Config, so a test may call it several times. The returned reference
	// points into a vector and holds only until the next loadout is added.
	Loadout &loadout(const std::string &name, std::vector<ProgramEntry> programs)
	{
		Config::instance().loadouts.push_back(Loadout{name, std::move(programs)});
		return Config::instance().loadouts.back();
	}
};

// An empty name falls back to the current loadout, and the log then names that one, 'X', rather
// than the empty text. Names are compared with case, so "stream" does not find "Stream".
TEST_F(Launcher, MissingLoadoutIsLoggedUnderTheNameUsed)
{
	loadout("Stream", {{"/apps", "chat", false}});
	Config::instance().currentLoadout = "X";
	EXPECT_FALSE(launchLoadout(""));
	EXPECT_FALSE(launchLoadout("stream"));
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, "Loadout 'X' not found"},
						   {LOG_WARNING, "Loadout 'stream' not found"}}));
	EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Launcher, EmptyNameLaunchesTheCurrentLoadout)
{
	// "Other" comes first, so that merely taking the first loadout would fail the test.
	loadout("Other", {{"/other", "other", false}});
	loadout("Stream", {{"/apps", "chat", false}});
	Config::instance().currentLoadout = "Stream";
	EXPECT_TRUE(launchLoadout(""));
	ASSERT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(fake.calls[0].fullPath, "/apps/chat");
	EXPECT_EQ(Config::instance().currentLoadout, "Stream");
}

TEST_F(Launcher, LoadoutWithoutProgramsSucceedsSilently)
{
	loadout("Empty", {});
	EXPECT_TRUE(launchLoadout("Empty"));
	EXPECT_TRUE(log.lines.empty());
	// With no program to look for, the process list is not even read.
	EXPECT_EQ(fake.snapshotCount, 0);
}

// A file name without a dot, or one ending in exactly ".exe", is started; the rest is opened. Dots
// in the folder do not count ("/v1.2/bin" + "run" starts), nor does an earlier ".exe"
// ("archive.exe.txt" opens), and ".EXE" is not ".exe". The full path is folder, "/" and name
// joined as they are, so "C:/Apps/" gives "C:/Apps//a.exe" and an empty folder gives "/tool".
// Minimized reaches starts only.
TEST_F(Launcher, ChoosesTheBranchByTheExtensionOfTheFileNameAlone)
{
	const struct {
		ProgramEntry entry;
		const char *branch;
		const char *fullPath;
		bool minimized;
	} cases[] = {
		{{"C:/Apps/", "a.exe", true}, "start", "C:/Apps//a.exe", true},
		{{"/opt/tool", "tool", false}, "start", "/opt/tool/tool", false},
		{{"", "tool", false}, "start", "/tool", false},
		{{"C:\\Apps\\", "setup.old.exe", false}, "start", "C:\\Apps\\/setup.old.exe", false},
		{{"/v1.2/bin", "run", true}, "start", "/v1.2/bin/run", true},
		{{"C:/Program Files/Tool", "tool.exe", false}, "start", "C:/Program Files/Tool/tool.exe", false},
		{{"/docs", "Tool.EXE", true}, "open", "/docs/Tool.EXE", false},
		{{"/docs", "report.final", false}, "open", "/docs/report.final", false},
		{{"/docs", "notes.pdf", true}, "open", "/docs/notes.pdf", false},
		{{"/docs", "archive.exe.txt", false}, "open", "/docs/archive.exe.txt", false},
		{{"/base", "bin/app.exe", false}, "start", "/base/bin/app.exe", false},
	};
	for (const auto &test : cases) {
		fake.calls.clear();
		// "tool" occurs twice in the table; if the first stayed in the process list, the second
		// would be skipped as already running.
		fake.processes.clear();
		EXPECT_TRUE(launchProgram(test.entry)) << test.entry.executable;
		ASSERT_EQ(fake.calls.size(), 1u) << test.entry.executable;
		EXPECT_EQ(fake.calls[0].what, test.branch) << test.entry.executable;
		EXPECT_EQ(fake.calls[0].fullPath, test.fullPath) << test.entry.executable;
		EXPECT_EQ(fake.calls[0].folder, test.entry.path) << test.entry.executable;
		EXPECT_EQ(fake.calls[0].minimized, test.minimized) << test.entry.executable;
	}
	// Of the eleven cases seven are started and registered; the four opened ones leave no handle.
	EXPECT_EQ(registry().launchedProcesses.size(), 7u);
}

// The fake numbers its processes from 1000. The document between the two programs gets a log line
// but no id and no place in the registry.
TEST_F(Launcher, RegistersStartedProcessesInLaunchOrderAndLogsTheirHandles)
{
	loadout("Stream", {{"/a", "one", false}, {"/docs", "notes.txt", false}, {"/b", "two.exe", true}});
	EXPECT_TRUE(launchLoadout("Stream"));
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	EXPECT_EQ(fake.handles[registry().launchedProcesses[0]].id, fake.find(1000)->id);
	EXPECT_EQ(fake.find(1000)->name, "one");
	EXPECT_EQ(fake.find(1001)->name, "two.exe");
	EXPECT_EQ(fake.handles[registry().launchedProcesses[1]].id, 1001u);
	EXPECT_EQ(log.lines, (std::vector<LogLine>{
				     {LOG_INFO, "Successfully launched: one (handle: " +
							pointerText(registry().launchedProcesses[0]) + ")"},
				     {LOG_INFO, "Successfully opened file: notes.txt"},
				     {LOG_INFO, "Successfully launched: two.exe (handle: " +
							pointerText(registry().launchedProcesses[1]) + ")"},
			     }));
}

// The open logs the error and its reason, and launchLoadout adds a line with the full path. One
// failure makes the result false, yet "third" is still started and registered.
TEST_F(Launcher, AFailureIsLoggedTwiceAndTheRestStillStarts)
{
	loadout("Stream", {{"/a", "first", false}, {"/docs", "missing.pdf", false}, {"/c", "third", false}});
	fake.openCode = 2;
	EXPECT_FALSE(launchLoadout("Stream"));
	ASSERT_EQ(log.lines.size(), 5u);
	EXPECT_EQ(log.lines[1], (LogLine{LOG_WARNING, "Failed to open file 'missing.pdf', error code: 2"}));
	EXPECT_EQ(log.lines[2], (LogLine{LOG_INFO, "Reason for 'missing.pdf': file not found"}));
	EXPECT_EQ(log.lines[3], (LogLine{LOG_WARNING, "Failed to launch program: /docs/missing.pdf"}));
	// rfind with position 0 tests for a prefix; the handle that follows differs from run to run.
	EXPECT_EQ(log.lines[4].text.rfind("Successfully launched: third (handle: ", 0), 0u);
	EXPECT_EQ(registry().launchedProcesses.size(), 2u);
}

// Called without a loadout, so the "Failed to launch program" line, which launchLoadout adds, is
// absent.
TEST_F(Launcher, AFailedStartRecordsNothing)
{
	fake.startError = 2;
	EXPECT_FALSE(launchProgram({"/nowhere", "ghost", true}));
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_WARNING, "Failed to launch process 'ghost', error code: 2"},
						   {LOG_INFO, "Reason for 'ghost': file not found"}}));
	EXPECT_TRUE(registry().launchedProcesses.empty());
	EXPECT_EQ(fake.openHandleCount(), 0u);
}

// Only A to Z are folded: "ÄPP.EXE" matches "ÄPP.exe" because just the ending differs in case,
// while "äpp.exe" does not. The text is compared whole, so a missing ".exe", a trailing space or a
// folder in front makes it another name.
TEST_F(Launcher, RunningProgramsAreSkippedByWholeNameWithAsciiFolding)
{
	fake.add({1, 0, 0, "Chat.exe"});
	fake.add({2, 0, 0, "ÄPP.exe"});
	fake.add({3, 0, 0, "app.exe"});
	fake.add({4, 0, 0, "long-overlay-name.exe"});
	const struct {
		const char *executable;
		bool running;
	} cases[] = {
		{"chat.exe", true},
		{"CHAT.EXE", true},
		{"Chat.exe", true},
		{"chat", false},
		{"hat.exe", false},
		{"chat.exe ", false},
		{"äpp.exe", false},
		{"ÄPP.EXE", true},
		{"bin/app.exe", false},
		{"app.exe", true},
		{"long-overlay-name.exe", true},
		{"long-overlay-name", false},
		{"", false},
	};
	for (const auto &test : cases)
		EXPECT_EQ(isProcessRunning(test.executable), test.running) << test.executable;

	// Being skipped counts as success: nothing is started or registered, and the result is still
	// true.
	EXPECT_TRUE(launchProgram({"/apps", "chat.exe", false}));
	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{{LOG_INFO, "Program 'chat.exe' is already running, skipping launch"}}));
	EXPECT_TRUE(fake.calls.empty());
	EXPECT_TRUE(registry().launchedProcesses.empty());
}

// The second "bot" is found in a snapshot taken after the first was started; one snapshot for the
// whole loadout would miss it. Its different folder, "/b", does not matter, as only the name is
// compared.
TEST_F(Launcher, EachProgramTakesAFreshSnapshotSoTheSameProgramTwiceStartsOnce)
{
	loadout("Stream", {{"/a", "bot", false}, {"/b", "bot", false}, {"/c", "other", false}});
	EXPECT_TRUE(launchLoadout("Stream"));
	EXPECT_EQ(fake.snapshotCount, 3);
	ASSERT_EQ(fake.calls.size(), 2u);
	EXPECT_EQ(fake.calls[0].fullPath, "/a/bot");
	EXPECT_EQ(fake.calls[1].fullPath, "/c/other");
	EXPECT_EQ(log.lines[1], (LogLine{LOG_INFO, "Program 'bot' is already running, skipping launch"}));
}

// When the list cannot be read, the program is started even though it runs: a possible second copy
// is preferred to not starting it.
TEST_F(Launcher, AFailingSnapshotCountsAsNotRunning)
{
	fake.add({1, 0, 0, "bot"});
	fake.snapshotFails = true;
	EXPECT_FALSE(isProcessRunning("bot"));
	EXPECT_TRUE(launchProgram({"/a", "bot", false}));
	EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(Launcher, AnEndedProcessNoLongerCountsAsRunning)
{
	fake.add({1, 0, 0, "bot"}).alive = false;
	EXPECT_FALSE(isProcessRunning("bot"));
}

// Where the opener decides on its own time (xdg-open), its exit within openerWatch tells the outcome, and one still
// running then has opened the document; the line is written when that is known, a later exit is not logged.
TEST_F(Launcher, AnOpenersExitStatusDecidesWithinTheWatch)
{
	using ms = std::chrono::milliseconds;
	const struct {
		const char *what;
		std::optional<ms> exitsAfter;
		int status;
		// When the log lines are due, which can be later than the exit: an opener is looked at
		// from time to time, so one that ends 5 ms before the end of the watch is noticed at its
		// end.
		ms decided;
		std::vector<LogLine> lines;
	} cases[] = {
		{"opens and exits", 500ms, 0, 500ms, {{LOG_INFO, "Successfully opened file: notes.qmunknown"}}},
		{"finds no application",
		 100ms,
		 3,
		 100ms,
		 {{LOG_WARNING, "Failed to open file 'notes.qmunknown', error code: 3"},
		  {LOG_INFO, "Reason for 'notes.qmunknown': no application opens this file"}}},
		{"fails just before the end, seen at the end",
		 openerWatch - 5ms,
		 4,
		 openerWatch,
		 {{LOG_WARNING, "Failed to open file 'notes.qmunknown', error code: 4"},
		  {LOG_INFO, "Reason for 'notes.qmunknown': error 4"}}},
		{"runs as long as the application",
		 std::nullopt,
		 0,
		 openerWatch,
		 {{LOG_INFO, "Successfully opened file: notes.qmunknown"}}},
		{"fails after the watch",
		 openerWatch + 500ms,
		 3,
		 openerWatch,
		 {{LOG_INFO, "Successfully opened file: notes.qmunknown"}}},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		fake.reset();
		log.lines.clear();
		fake.opener = {true, test.exitsAfter, test.status};
		loadout("Stream", {{"/docs", "notes.qmunknown", false}});

		EXPECT_TRUE(launchLoadout("Stream")) << "a document handed to the opener counts as opened";
		EXPECT_TRUE(log.lines.empty());
		EXPECT_TRUE(registry().launchedProcesses.empty());
		// Stops one millisecond short, so the lines must appear at exactly the time given: for 500
		// ms, none at 499 and all at 500.
		fake.advance(test.decided - 1ms);
		EXPECT_TRUE(log.lines.empty());
		fake.advance(1ms);
		EXPECT_EQ(log.lines, test.lines);

		// Goes beyond the last case's exit at openerWatch + 500 ms, which must add no line.
		fake.advance(openerWatch + 1s);
		EXPECT_EQ(log.lines.size(), test.lines.size()) << "nothing more is logged";
		EXPECT_EQ(fake.openHandleCount(), 0u);
		EXPECT_EQ(fake.pendingTimers(), 0u);
		// loadout() appends, so without this the "Stream" of each case would pile up.
		Config::instance().loadouts.clear();
	}
}

// OBS exits before an opener has decided: an outcome already known is logged, an undecided one is dropped.
TEST_F(Launcher, AtUnloadAnOpenersKnownOutcomeIsLoggedAndAnUndecidedOneDropped)
{
	fake.opener = {true, 1005ms, 3};
	EXPECT_TRUE(launchProgram({"/docs", "failing.qmunknown", false}));
	fake.opener = {true, std::nullopt, 0};
	EXPECT_TRUE(launchProgram({"/docs", "pending.pdf", false}));
	// The first opener has exited by now, but the look that would notice it is still to come.
	fake.advance(1005ms);
	EXPECT_TRUE(log.lines.empty()) << "decided at the next look only";

	// Closing takes a last look: the first opener's exit is found and logged, the second is still
	// running and gets no line.
	closeRegistry();
	openRegistry();

	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{{LOG_WARNING, "Failed to open file 'failing.qmunknown', error code: 3"},
					{LOG_INFO, "Reason for 'failing.qmunknown': no application opens this file"}}));
	EXPECT_EQ(fake.openHandleCount(), 0u);
	EXPECT_EQ(fake.pendingTimers(), 0u);
	// A timer left over from before the unload would fire in this time and log a third line.
	fake.advance(openerWatch);
	EXPECT_EQ(log.lines.size(), 2u);
}
