// The dock as a streamer keeps it open while live: the current loadout, what each program is doing, Launch and Quit;
// hidden, it looks at nothing.
#include "screenshot.hpp"
#include "ui-fixture.hpp"
#include "widget-lookup.hpp"

#include "config/config-file.hpp"
#include "integration/dock-widget.hpp"
#include "launch/launch.hpp"
#include "launch/registry.hpp"
#include "ui/eliding-label.hpp"
#include "ui/quit-outcomes.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollBar>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

class Dock : public UiTest {
protected:
	// Gives the texts as displayed, elided where the dock is narrow. A dock that was never shown
	// has no list yet and gives no rows.
	QStringList rows(DockWidget &dock)
	{
		QStringList texts;
		auto *list = dock.findChild<QListWidget *>();
		for (int index = 0; list && index < list->count(); index++)
			texts << list->item(index)->text();
		return texts;
	}
};

} // namespace

// Follows one dock through its states: four rows before a launch, then after Launch, after Quit,
// after another loadout is chosen, and hidden.
TEST_F(Dock, ShowsTheCurrentLoadoutsProgramsWithTheirStatesAndLaunchesAndQuits)
{
	ProgramEntry off = programFile("off.exe");
	off.enabled = false;
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	config.loadouts = {Loadout{"Other", {programFile("other.exe")}},
			   Loadout{"Stream", {programFile("chat.exe"), off, late, {"/nowhere", "gone.exe"}}}};
	config.currentLoadout = "Stream";
	// The missing file decides the row before any launch; the start error then makes the launch of
	// that same program fail, while chat.exe starts normally.
	fake.missingFiles = {"/nowhere/gone.exe"};
	fake.startError = 2;
	fake.failStartOf = "/nowhere/gone.exe";
	DockWidget dock;
	// Wide enough for the whole rows, whatever the font.
	dock.resize(dock.fontMetrics().horizontalAdvance(QStringLiteral("late.exe — Waiting (starts in 30 s)")) * 2,
		    300);
	dock.show();
	// Row texts depend on the list's width, so the pending layout must be done before they are
	// read.
	QCoreApplication::processEvents();

	auto *selector = present(dock.findChild<QComboBox *>());
	EXPECT_EQ(selector->currentText(), QStringLiteral("Stream"));
	EXPECT_EQ(rows(dock), (QStringList{"chat.exe — Not running", "off.exe — Disabled", "late.exe — Not running",
					   "gone.exe — File missing"}));

	present(findNamed<QPushButton>(&dock, QStringLiteral("Launch")))->click();
	// Read once, so that the size check protects the indexing below.
	const QStringList launched = rows(dock);
	ASSERT_EQ(launched.size(), 4);
	EXPECT_EQ(launched[0], QStringLiteral("chat.exe — Running"));
	// Only the beginning is compared, since the remaining seconds count down from 30.
	EXPECT_TRUE(launched[2].startsWith(QStringLiteral("late.exe — Waiting (starts in ")))
		<< launched[2].toStdString();
	saveScreenshot(&dock, QStringLiteral("dock"));

	present(findNamed<QPushButton>(&dock, QStringLiteral("Quit")))->click();
	// Any state but Running will do, as the program may still be ending.
	EXPECT_NE(rows(dock)[0], QStringLiteral("chat.exe — Running"));
	// Just chat.exe had started: off.exe is disabled, late.exe was still waiting and gone.exe
	// failed.
	EXPECT_EQ(fake.terminated.size(), 1u);

	// Setting the index from code does not emit activated, which Qt keeps for a choice by the
	// user, so the test emits it itself. Index 0 is "Other", the first loadout.
	selector->setCurrentIndex(0);
	emit selector->activated(0);
	EXPECT_EQ(config.currentLoadout, "Other") << "the dock's choice is the current loadout";
	EXPECT_EQ(rows(dock), QStringList{"other.exe — Not running"});

	dock.hide();
	for (QTimer *timer : dock.findChildren<QTimer *>())
		EXPECT_FALSE(timer->isActive()) << "hidden, the dock looks at nothing";
}

// The dock must follow a save by the loadout's name, not its position, and Launch must start what
// the selector shows.
TEST_F(Dock, FollowsTheSavedConfigurationAtOnceAndLaunchesTheLoadoutItShows)
{
	config.loadouts = {Loadout{"A", {programFile("a.exe")}}, Loadout{"B", {programFile("b.exe")}}};
	config.currentLoadout = "B";
	DockWidget dock;
	dock.show();
	auto *selector = present(dock.findChild<QComboBox *>());
	ASSERT_EQ(selector->currentText(), QStringLiteral("B"));

	// As the settings window's Save does: A goes, and B is now at A's place.
	config.loadouts.erase(config.loadouts.begin());
	// B moves from index 1 to 0 here. No events are processed before the checks, so the dock has
	// to update during the save itself.
	config.saveConfig();
	ASSERT_EQ(selector->count(), 1);
	EXPECT_EQ(selector->currentText(), QStringLiteral("B"));
	EXPECT_EQ(rows(dock), QStringList{"b.exe — Not running"});

	present(findNamed<QPushButton>(&dock, QStringLiteral("Launch")))->click();
	// A single start, of b.exe, shows that the button did not use the removed loadout or a stale
	// index.
	ASSERT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(fake.calls[0].fullPath, files.path().toStdString() + "/b.exe");

	config.loadouts.push_back(Loadout{"C", {programFile("c.exe")}});
	// Here the saved current loadout itself changes, so the selector must leave B although B still
	// exists.
	config.currentLoadout = "C";
	config.saveConfig();
	EXPECT_EQ(selector->currentText(), QStringLiteral("C")) << "the selector is the saved current loadout";
	EXPECT_EQ(rows(dock), QStringList{"c.exe — Not running"});
}

// Checks the row text at two widths of the same dock, then that a choice made in it reaches the
// file.
TEST_F(Dock, ARowTooLongForTheDockElidesTheNameAndKeepsTheState)
{
	// The last part reads the saved file back, which needs a configuration path; without one the
	// test stops here.
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	ProgramEntry named = programFile("chat.exe");
	named.name = "The chat overlay with a name far longer than any dock is wide";
	config.loadouts = {Loadout{"Stream", {named, programFile("bot.exe")}}};
	config.currentLoadout = "Stream";
	DockWidget dock;
	// Room for the short row and a theme's padding, not for the long name.
	dock.resize(dock.fontMetrics().horizontalAdvance(QStringLiteral("bot.exe — Not running")) +
			    12 * dock.fontMetrics().averageCharWidth(),
		    300);
	dock.show();
	QCoreApplication::processEvents();

	const QStringList shown = rows(dock);
	ASSERT_EQ(shown.size(), 2);
	// The ellipsis stands directly before the separator, so the cut was made in the name and the
	// state is whole.
	EXPECT_TRUE(shown[0].endsWith(QStringLiteral("… — Not running"))) << shown[0].toStdString();
	EXPECT_EQ(shown[1], QStringLiteral("bot.exe — Not running"));
	auto *list = dock.findChild<QListWidget *>();
	// The tooltip keeps the full name that the narrow row cannot show.
	EXPECT_TRUE(list->item(0)->toolTip().contains(QString::fromStdString(named.name) +
						      QStringLiteral(" — Not running")));
	EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
	// The text measured in the list's own font must fit the visible area; a row cut too late would
	// be wider than that.
	EXPECT_LE(list->fontMetrics().horizontalAdvance(shown[0]), list->viewport()->width());
	saveScreenshot(&dock, QStringLiteral("dock-narrow"));

	// Widening must bring the name back, so the row has to be built again from the full name and
	// not from the shortened text.
	dock.resize(900, 300);
	QCoreApplication::processEvents();
	EXPECT_EQ(rows(dock)[0], QString::fromStdString(named.name) + QStringLiteral(" — Not running"))
		<< "wide enough, the whole name";

	auto *selector = present(dock.findChild<QComboBox *>());
	config.loadouts.push_back(Loadout{"Other"});
	config.saveConfig();
	// Index 1 is "Other", which the save just before added to the selector.
	selector->setCurrentIndex(1);
	emit selector->activated(1);
	// A separate Config filled from disk, since the one in memory would show the choice even if it
	// had never been saved.
	Config saved;
	readConfigFile(saved, file);
	EXPECT_EQ(saved.currentLoadout, "Other") << "the dock's choice is saved, so the hotkeys take it too";
}

// Launched from anywhere (here as a hotkey or the start-up does), the dock says what came of it, in the window's words.
TEST_F(Dock, TheStatusLineTellsTheLastLaunchFromAnywhere)
{
	// One program that starts and one that fails, so that the line has a count of each and a
	// reason to give.
	config.loadouts = {Loadout{"Stream", {programFile("chat.exe"), {"/nowhere", "gone.exe"}}}};
	config.currentLoadout = "Stream";
	fake.startError = 2;
	fake.failStartOf = "/nowhere/gone.exe";
	DockWidget dock;
	dock.resize(320, 300);
	dock.show();

	// An empty name launches the current loadout, here "Stream", without going through the dock's
	// button.
	launchLoadout("");
	auto *status = present(dock.findChild<ElidingLabel *>());
	EXPECT_TRUE(status->isVisible());
	EXPECT_EQ(status->text(),
		  QStringLiteral("Stream: Started 1, already running 0, failed 1 (gone.exe: file not found)"));
	saveScreenshot(&dock, QStringLiteral("dock-status"));

	// This dock did not exist during the launch, so it cannot have learned the result from a
	// notification and must ask for the last one.
	DockWidget later;
	EXPECT_EQ(later.findChild<ElidingLabel *>(), nullptr) << "a dock's widgets are made when it is first shown";
	later.show();
	EXPECT_EQ(present(later.findChild<ElidingLabel *>())->text(), status->text())
		<< "a dock made afterwards tells the same";
}

// A quit from elsewhere (a hotkey, remote control, a trigger) replaces the launch it followed, and the line says when
// what it ended has ended.
TEST_F(Dock, TheStatusLineTellsAQuitFromAnywhereUntilItsProgramsHaveEnded)
{
	// The delay keeps late.exe waiting, which gives the launch line its "waiting 1" and leaves
	// chat.exe as the only program to quit.
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	config.loadouts = {Loadout{"Stream", {programFile("chat.exe"), late}}};
	config.currentLoadout = "Stream";
	DockWidget dock;
	dock.resize(320, 300);
	dock.show();
	launchLoadout("");
	auto *status = present(dock.findChild<ElidingLabel *>());
	ASSERT_EQ(status->text(), QStringLiteral("Stream: Started 1, already running 0, failed 0, waiting 1"));

	// Goes from the first registered handle to its process in the fake and lets that take a second
	// to end after being asked. Without the delay the "Ending" text might never be seen.
	fake.find(fake.handles[registry().launchedProcesses.at(0)].id)->endsAfterAsking = 1000ms;
	// One program is counted: late.exe has not started, so there is nothing of it to end.
	EXPECT_EQ(quitLaunchedPrograms(), 1u);
	EXPECT_EQ(status->text(), QStringLiteral("Ending 1 program"));
	// The fake clock passes the 1000 ms the program needs. The loop then gives the dock real time
	// to notice, at most 30 waits of 50 ms, and stops as soon as the text is there.
	fake.advance(1500ms);
	for (int waited = 0; waited < 1500 && status->text() != QStringLiteral("Ended 1 program"); waited += 50)
		QTest::qWait(50);
	EXPECT_EQ(status->text(), QStringLiteral("Ended 1 program"));
	saveScreenshot(&dock, QStringLiteral("dock-quit-status"));
	DockWidget later;
	later.show();
	EXPECT_EQ(present(later.findChild<ElidingLabel *>())->text(), status->text())
		<< "a dock made afterwards tells the quit, not the launch before it";

	// A new launch replaces the quit's line in the dock that was already open. chat.exe has ended,
	// so it counts as started again and not as already running.
	launchLoadout("");
	EXPECT_EQ(status->text(), QStringLiteral("Stream: Started 1, already running 0, failed 0, waiting 1"));
	closeLaunchedPrograms();
}
