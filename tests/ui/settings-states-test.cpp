// The settings window as the place to see and steer a loadout: each row's state, the summary of Launch Apps and
// Quit Apps, and Start and Stop for one entry.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/eliding-label.hpp"
#include "ui/plain-tool-tip.hpp"
#include "launch/registry.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

class SettingsStates : public SettingsWindow {
protected:
	// Opens the row's menu as a right click does and picks the action of that text.
	void pickFromMenu(int row, const QString &action)
	{
		bool picked = false;
		QTimer::singleShot(0, [&] {
			auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
			ASSERT_NE(menu, nullptr) << "no menu opened";
			for (QAction *candidate : menu->actions()) {
				if (candidate->text() == action && !picked) {
					// As a user picks it: the menu activates it, and its exec answers with it.
					menu->setActiveAction(candidate);
					QTest::keyClick(menu, Qt::Key_Return);
					picked = true;
				}
			}
			if (!picked)
				menu->close();
		});
		const QRect place = list()->visualItemRect(list()->item(row));
		emit list()->customContextMenuRequested(place.center());
		EXPECT_TRUE(picked) << action.toStdString();
	}

	// The window's one eliding line is the summary.
	QLabel *summaryLabel() { return present(window->findChild<ElidingLabel *>()); }
	QString summary() { return summaryLabel()->text(); }
};

struct Edit {
	const char *what;
	std::function<void()> make;
};

} // namespace

TEST_F(SettingsStates, EveryRowShowsItsStateAndAFailureItsReason)
{
	ProgramEntry waiting = programFile("waiting.exe");
	waiting.delay = 30;
	ProgramEntry off = programFile("off.exe");
	off.enabled = false;
	const ProgramEntry running = programFile("running.exe");
	const ProgramEntry theirs = programFile("theirs.exe");
	const ProgramEntry stopping = programFile("stopping.exe");
	const ProgramEntry opened = programFile("notes.txt");
	const ProgramEntry failed = programFile("failed.exe");
	const ProgramEntry missing{"/nowhere", "missing.exe"};
	const ProgramEntry plain = programFile("plain.exe");
	addLoadout("Stream", {waiting, off, running, theirs, stopping, opened, failed, missing, plain});
	FakeProcess stranger;
	stranger.id = 7;
	stranger.name = "theirs.exe";
	fake.add(stranger);
	fake.missingFiles = {"/nowhere/missing.exe"};
	fake.startError = 2;
	fake.failStartOf = failed.path + "/failed.exe";
	ASSERT_NE(open(), nullptr);

	// Started one by one, the plain one not at all.
	for (int row : {0, 2, 4, 5, 6})
		pickFromMenu(row, QStringLiteral("Start"));
	fake.find(fake.handles[registry().launchedProcesses.at(1)].id)->endsAfterAsking = std::nullopt;
	pickFromMenu(4, QStringLiteral("Stop"));
	QCoreApplication::processEvents();

	const QStringList states = rowStates();
	ASSERT_EQ(states.size(), 9);
	EXPECT_TRUE(states[0].startsWith(QStringLiteral("Waiting (starts in "))) << states[0].toStdString();
	EXPECT_EQ(states.mid(1), (QStringList{"Disabled", "Running", "Running, not started by Quickmuster", "Stopping",
					      "Opened", "Failed: file not found", "File missing", "Not running"}));
	EXPECT_EQ(shownToolTip(rows().at(6)), QStringLiteral("Failed: file not found"));
	EXPECT_TRUE(shownToolTip(rows().at(2)).isEmpty());
	saveScreenshot(window, QStringLiteral("settings-states"));
}

TEST_F(SettingsStates, LaunchAppsAndQuitAppsSayWhatTheyDid)
{
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	ProgramEntry broken = programFile("broken.exe");
	broken.name = "Broken bot";
	addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe"), late, broken});
	FakeProcess user;
	user.id = 7;
	user.name = "bot.exe";
	fake.add(user);
	fake.startError = 2;
	fake.failStartOf = broken.path + "/broken.exe";
	ASSERT_NE(open(), nullptr);

	button("Launch Apps")->click();
	EXPECT_EQ(summary(),
		  QStringLiteral("Started 1, already running 1, failed 1 (Broken bot: file not found), waiting 1"));
	EXPECT_TRUE(summaryLabel()->isVisible());

	fake.find(fake.handles[registry().launchedProcesses.at(0)].id)->endsAfterAsking = 1000ms;
	button("Quit Apps")->click();
	EXPECT_EQ(summary(), QStringLiteral("Ending 1 program"));
	EXPECT_EQ(rowStates().at(0), QStringLiteral("Stopping"));
	fake.advance(1500ms);
	// Within a second of the end, as the window keeps its states.
	for (int waited = 0; waited < 1500 && summary() != QStringLiteral("Ended 1 program"); waited += 50)
		QTest::qWait(50);
	EXPECT_EQ(summary(), QStringLiteral("Ended 1 program"));
	EXPECT_EQ(rowStates().at(2), QStringLiteral("Not running")) << "Quit Apps dropped the waiting start";
}

TEST_F(SettingsStates, OneEntryStartsAndStopsFromItsRowAlone)
{
	addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe")});
	ASSERT_NE(open(), nullptr);
	pickFromMenu(1, QStringLiteral("Start"));
	ASSERT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(fake.calls[0].fullPath, config.loadouts[0].programs[1].path + "/bot.exe");
	EXPECT_EQ(summary(), QStringLiteral("Started 1, already running 0, failed 0"));
	EXPECT_EQ(rowStates(), (QStringList{"Not running", "Running"}));

	button("Launch Apps")->click();
	EXPECT_EQ(fake.calls.size(), 2u) << "the running one is not started again";
	pickFromMenu(0, QStringLiteral("Stop"));
	ASSERT_EQ(fake.terminated.size(), 1u);
	EXPECT_EQ(fake.find(fake.terminated[0])->name, "chat.exe");
	EXPECT_EQ(registry().launchedProcesses.size(), 1u) << "the other entry's program still runs";
}

// The count is of the programs told to end: one that had ended by itself is not counted, and Stop on a waiting row
// drops its start and ends nothing.
TEST_F(SettingsStates, QuitAppsCountsWhatItToldToEndAndStopDropsAWaitingStart)
{
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe"), programFile("quits.exe"), late});
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	ASSERT_EQ(registry().launchedProcesses.size(), 3u);
	for (std::size_t index : {0, 1})
		fake.find(fake.handles[registry().launchedProcesses.at(index)].id)->endsAfterAsking = 1000ms;
	fake.exit(fake.handles[registry().launchedProcesses.at(2)].id, 0);

	button("Quit Apps")->click();
	EXPECT_EQ(summary(), QStringLiteral("Ending 2 programs"));
	fake.advance(1500ms);
	for (int waited = 0; waited < 1500 && summary() != QStringLiteral("Ended 2 programs"); waited += 50)
		QTest::qWait(50);
	EXPECT_EQ(summary(), QStringLiteral("Ended 2 programs"));

	pickFromMenu(3, QStringLiteral("Start"));
	EXPECT_TRUE(rowStates().at(3).startsWith(QStringLiteral("Waiting (starts in ")))
		<< rowStates().at(3).toStdString();
	const std::size_t calls = fake.calls.size();
	pickFromMenu(3, QStringLiteral("Stop"));
	EXPECT_EQ(rowStates().at(3), QStringLiteral("Not running"));
	EXPECT_EQ(summary(), QStringLiteral("Ended 0 programs"));
	fake.advance(31s);
	EXPECT_EQ(fake.calls.size(), calls) << "the dropped start never comes";
}

// A start that fails within moments counts as failed, and waiting entries move on as their timers fire: the line
// follows, in one line of a fixed height that shows the whole text as its tool tip when it does not fit.
TEST_F(SettingsStates, TheSummaryIsTheLaunchsOutcomeKeptCurrent)
{
	ProgramEntry late = programFile("late.exe");
	late.delay = 10;
	const ProgramEntry gone{"/nowhere", "gone.exe"};
	addLoadout("Stream", {programFile("chat.exe"), programFile("crash.exe"), late, gone});
	fake.startError = 2;
	fake.failStartOf = "/nowhere/gone.exe";
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	EXPECT_EQ(summary(),
		  QStringLiteral("Started 2, already running 0, failed 1 (gone.exe: file not found), waiting 1"));
	const int height = summaryLabel()->height();

	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	fake.exit(fake.handles[registry().launchedProcesses.at(1)].id, 3);
	fake.deliverExits();
	fake.advance(100ms);
	const QString crashed = QStringLiteral("Started 1, already running 0, failed 2 (crash.exe: exited at once with "
					       "code 3) (gone.exe: file not found), waiting 1");
	EXPECT_EQ(summary(), crashed);

	fake.advance(11s);
	QCoreApplication::processEvents();
	const QString settled = QStringLiteral("Started 2, already running 0, failed 2 (crash.exe: exited at once with "
					       "code 3) (gone.exe: file not found)");
	EXPECT_EQ(summary(), settled);
	EXPECT_EQ(summaryLabel()->height(), height) << "the line keeps its height";
	EXPECT_FALSE(summaryLabel()->wordWrap());
	EXPECT_EQ(summaryLabel()->toolTip(), plainToolTip(settled))
		<< "too long for the window: the whole text is the tool tip";
	saveScreenshot(window, QStringLiteral("settings-summary-kept-current"));
}

// A program belongs to the entry it was started for, whatever the entry and its loadout are called since: renamed in
// the window, saved, or the entry edited and saved, Stop on its row and Quit Apps still end what it started.
TEST_F(SettingsStates, StopAndQuitAppsEndWhatARenamedOrEditedEntryStarted)
{
	const Edit edits[] = {
		{"loadout renamed", [this] { renameThroughMenu(QStringLiteral("Show")); }},
		{"loadout renamed and saved",
		 [this] {
			 renameThroughMenu(QStringLiteral("Show"));
			 saveAndReopen();
		 }},
		{"entry edited and saved",
		 [this] {
			 list()->setCurrentRow(0);
			 ModalAnswer dialog(QStringLiteral("Edit Program"), [](QWidget *modal) {
				 labelledBy<QLineEdit>(modal, QStringLiteral("Name:"))->setText(QStringLiteral("Chat"));
				 modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
			 });
			 button("Edit program")->click();
			 saveAndReopen();
		 }},
	};
	ASSERT_FALSE(moduleConfigFile().isEmpty());
	for (const Edit &edit : edits) {
		SCOPED_TRACE(edit.what);
		config.loadouts.clear();
		addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe")});
		ASSERT_NE(open(), nullptr);
		button("Launch Apps")->click();
		ASSERT_EQ(registry().launchedProcesses.size(), 2u);
		const std::vector<platform::ProcessHandle> started = registry().launchedProcesses;
		const platform::ProcessId chat = fake.handles[started[0]].id;
		const platform::ProcessId bot = fake.handles[started[1]].id;

		edit.make();
		EXPECT_EQ(rowStates(), (QStringList{"Running", "Running"}));
		fake.terminated.clear();
		pickFromMenu(0, QStringLiteral("Stop"));
		ASSERT_EQ(fake.terminated.size(), 1u);
		EXPECT_EQ(fake.terminated[0], chat);
		EXPECT_EQ(registry().launchedProcesses, std::vector<platform::ProcessHandle>{started[1]});

		button("Quit Apps")->click();
		ASSERT_EQ(fake.terminated.size(), 2u);
		EXPECT_EQ(fake.terminated[1], bot);
		EXPECT_TRUE(registry().launchedProcesses.empty());
		closeWindow();
	}
}
