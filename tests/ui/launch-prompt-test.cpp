/*
 * Drives the launch prompt through its real widgets and checks what each way out leaves behind:
 * the current loadout, the saved config.json, the recorded program starts and the log. A test
 * fills config first, since showLaunchPrompt() reads the loadouts when it builds the dialog, and
 * then finds the selector and buttons by their text inside the global launchPrompt. That pointer
 * outlives a closed dialog, so a test that needs several prompts deletes it and sets it to null
 * between rounds. Tests that look at the saved file call moduleConfigFile() before launching.
 */
#include "libobs-host.hpp"
#include "screenshot.hpp"
#include "ui-fixture.hpp"
#include "widget-lookup.hpp"

#include "ui/launch-widget.hpp"
#include "launch/registry.hpp"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Each test is a run of its own: the prompt is made at most once per run and then only hidden.
class LaunchPrompt : public UiTest {
protected:
	void TearDown() override
	{
		// The prompt has no parent and does not delete itself on close, so it is freed here. The
		// null lets a later showLaunchPrompt() build a new one instead of finding a dangling
		// pointer.
		delete launchPrompt;
		launchPrompt = nullptr;
		UiTest::TearDown();
	}

	// Looked up again on each call, so it follows launchPrompt when a test replaces the prompt.
	QComboBox *selector() { return present(labelledBy<QComboBox>(launchPrompt, QStringLiteral("Loadout:"))); }
	QPushButton *button(const char *text)
	{
		return present(findNamed<QPushButton>(launchPrompt, QString::fromUtf8(text)));
	}

	QStringList selectorItems()
	{
		QStringList items;
		for (int index = 0; index < selector()->count(); index++)
			items << selector()->itemText(index);
		return items;
	}

	// Appends, so loadouts keep the order of the calls. Tests that only look at the selector leave
	// programs empty.
	void addLoadout(const std::string &name, std::vector<ProgramEntry> programs = {})
	{
		config.loadouts.push_back({name, std::move(programs)});
	}
};

// loadouts and currentLoadout go into config before the prompt is shown; items and selected are
// what the selector must then hold.
struct SelectionCase {
	const char *what;
	std::vector<std::string> loadouts;
	std::string currentLoadout;
	QStringList items;
	QString selected;
};

} // namespace

TEST_F(LaunchPrompt, IsASmallAlwaysOnTopApplicationModalDialogWithTwoRows)
{
	addLoadout("Default");
	addLoadout("Stream");
	config.currentLoadout = "Stream";
	showLaunchPrompt();
	ASSERT_NE(launchPrompt, nullptr);

	EXPECT_TRUE(launchPrompt->isVisible());
	EXPECT_EQ(launchPrompt->windowTitle(), QStringLiteral("Quickmuster"));
	// Equal minimum and maximum sizes are what keep the dialog from being resized.
	EXPECT_EQ(launchPrompt->minimumSize(), QSize(300, 150));
	EXPECT_EQ(launchPrompt->maximumSize(), QSize(300, 150));
	EXPECT_EQ(launchPrompt->size(), QSize(300, 150));
	EXPECT_TRUE(launchPrompt->windowFlags() & Qt::WindowStaysOnTopHint);
	EXPECT_EQ(launchPrompt->windowModality(), Qt::ApplicationModal);
	EXPECT_EQ(QApplication::activeModalWidget(), launchPrompt);
	EXPECT_EQ(launchPrompt->parentWidget(), nullptr);
	// With this attribute set, closing would destroy the dialog while launchPrompt still pointed
	// at it.
	EXPECT_FALSE(launchPrompt->testAttribute(Qt::WA_DeleteOnClose));

	auto *layout = qobject_cast<QVBoxLayout *>(launchPrompt->layout());
	ASSERT_NE(layout, nullptr);
	// The counts are asserted before the items are read, because itemAt() returns null past the
	// end and the next call would dereference it.
	ASSERT_EQ(layout->count(), 2);
	QLayout *loadoutRow = layout->itemAt(0)->layout();
	QLayout *buttonRow = layout->itemAt(1)->layout();
	ASSERT_NE(loadoutRow, nullptr);
	ASSERT_NE(buttonRow, nullptr);
	ASSERT_EQ(loadoutRow->count(), 2);
	ASSERT_EQ(buttonRow->count(), 2);
	// Comparing widget pointers by position pins the order within each row: label before selector,
	// Launch before Skip.
	EXPECT_EQ(loadoutRow->itemAt(0)->widget(), findNamed<QLabel>(launchPrompt, QStringLiteral("Loadout:")));
	EXPECT_EQ(loadoutRow->itemAt(1)->widget(), selector());
	EXPECT_EQ(buttonRow->itemAt(0)->widget(), button("Launch"));
	EXPECT_EQ(buttonRow->itemAt(1)->widget(), button("Skip"));
	EXPECT_FALSE(selector()->isEditable());
	EXPECT_EQ(selector()->currentText(), QStringLiteral("Stream"));

	saveScreenshot(launchPrompt, QStringLiteral("launch-prompt"));
}

TEST_F(LaunchPrompt, FillsTheSelectorInLoadoutOrderAndSelectsTheCurrentLoadout)
{
	// Names match exactly: "stream" does not find "Stream", so the selection stays at index 0,
	// "Default". With "A", "B", "A" both matches read the same, so that case only shows that the
	// duplicate is not dropped.
	const SelectionCase cases[] = {
		{"current one selected", {"Default", "Stream"}, "Stream", {"Default", "Stream"}, "Stream"},
		{"missing current falls to the first", {"Default", "Stream"}, "Gone", {"Default", "Stream"}, "Default"},
		{"empty current stays on the first", {"Stream", "Default"}, "", {"Stream", "Default"}, "Stream"},
		{"case matters", {"Default", "Stream"}, "stream", {"Default", "Stream"}, "Default"},
		{"duplicates kept", {"A", "B", "A"}, "A", {"A", "B", "A"}, "A"},
		{"non-ASCII names",
		 {"Default", "Übertragung"},
		 "Übertragung",
		 {"Default", "Übertragung"},
		 "Übertragung"},
		{"no loadouts", {}, "Stream", {}, ""},
	};
	for (const SelectionCase &test : cases) {
		SCOPED_TRACE(test.what);
		// addLoadout() appends, so without a fresh Config the loadouts of the previous case would
		// still be listed.
		config = Config();
		for (const std::string &name : test.loadouts)
			addLoadout(name);
		config.currentLoadout = test.currentLoadout;
		showLaunchPrompt();
		ASSERT_NE(launchPrompt, nullptr);
		EXPECT_EQ(selectorItems(), test.items);
		EXPECT_EQ(selector()->currentText(), test.selected);
		// Showing the prompt must not write its fallback back: with "Gone" the selector reads
		// "Default" while config still says "Gone". Only Launch changes it.
		EXPECT_EQ(config.currentLoadout, test.currentLoadout);
		for (int index = 0; index < selector()->count(); index++) {
			EXPECT_FALSE(selector()->itemData(index).isValid());
			EXPECT_TRUE(selector()->itemIcon(index).isNull());
		}
		// The prompt is filled only when it is made, so the next case would otherwise read this
		// case's items.
		delete launchPrompt;
		launchPrompt = nullptr;
	}
}

TEST_F(LaunchPrompt, LaunchMakesTheChoiceCurrentLaunchesItAndCloses)
{
	addLoadout("Default", {programFile("first.exe")});
	// One entry of each kind: chat.exe is a minimized start, while notes.txt is not a program and
	// has to be opened instead.
	addLoadout("Stream", {programFile("chat.exe", true), programFile("notes.txt")});
	config.currentLoadout = "Default";
	showLaunchPrompt();
	selector()->setCurrentText(QStringLiteral("Stream"));
	// Attached before the click, because the signal is emitted while click() runs and a later spy
	// would miss it.
	QSignalSpy accepted(launchPrompt, &QDialog::accepted);

	button("Launch")->click();

	EXPECT_EQ(config.currentLoadout, "Stream");
	const std::string folder = files.path().toStdString();
	// Both calls come from "Stream", in entry order; first.exe of the former current loadout must
	// not appear.
	ASSERT_EQ(fake.calls.size(), 2u);
	EXPECT_EQ(fake.calls[0].what, "start");
	EXPECT_EQ(fake.calls[0].fullPath, folder + "/chat.exe");
	EXPECT_EQ(fake.calls[0].folder, folder);
	EXPECT_TRUE(fake.calls[0].minimized);
	EXPECT_EQ(fake.calls[1].what, "open");
	EXPECT_EQ(fake.calls[1].fullPath, folder + "/notes.txt");
	// Two calls but one registered process: the started chat.exe is recorded, the opened document
	// is not.
	EXPECT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_FALSE(launchPrompt->isVisible());
	EXPECT_EQ(launchPrompt->result(), int(QDialog::Accepted));
	EXPECT_EQ(accepted.count(), 1);
}

TEST_F(LaunchPrompt, LaunchSavesTheChoiceToTheConfigurationFile)
{
	// Gives the configuration a place to save to, so it has to come before the click on Launch.
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default");
	addLoadout("Stream", {programFile("chat.exe")});
	// "Gone" matches nothing, so the selector begins at index 0. Moving it to 1 shows that the
	// saved name comes from the selector, not from the old value or the fallback.
	config.currentLoadout = "Gone";
	showLaunchPrompt();
	selector()->setCurrentIndex(1);

	button("Launch")->click();

	QFile saved(file);
	ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << file.toStdString();
	// A file that does not parse yields an empty object, whose missing value reads as an empty
	// string and fails the comparison below.
	const QJsonObject json = QJsonDocument::fromJson(saved.readAll()).object();
	EXPECT_EQ(json.value(QStringLiteral("currentLoadout")).toString(), QStringLiteral("Stream"));
	EXPECT_EQ(fake.calls.size(), 1u);
	EXPECT_FALSE(launchPrompt->isVisible());
}

TEST_F(LaunchPrompt, ACurrentLoadoutThatIsGoneMakesTheFirstOneCurrentAndLaunchesIt)
{
	addLoadout("Default", {programFile("first.exe")});
	addLoadout("Stream", {programFile("chat.exe")});
	// The selector is left untouched, so Launch takes the fallback itself: "Removed" is not
	// listed, index 0 is "Default", and that name is stored and launched.
	config.currentLoadout = "Removed";
	showLaunchPrompt();

	button("Launch")->click();

	EXPECT_EQ(config.currentLoadout, "Default");
	ASSERT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(fake.calls[0].fullPath, files.path().toStdString() + "/first.exe");
	EXPECT_FALSE(launchPrompt->isVisible());
}

TEST_F(LaunchPrompt, AFailedSaveIsLoggedAndTheLaunchGoesOn)
{
	// moduleConfigFile() is not called here, which leaves the configuration without a folder and
	// makes the save fail.
	addLoadout("Stream", {programFile("chat.exe")});
	showLaunchPrompt();

	button("Launch")->click();

	// The first line must be the save's warning (200 is LOG_WARNING in libobs), which shows that
	// saving is tried before the launch logs anything.
	EXPECT_EQ(log.lines.front(),
		  (LogLine{200, "Could not save the configuration: OBS gave no configuration folder"}));
	EXPECT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(config.currentLoadout, "Stream");
	EXPECT_FALSE(launchPrompt->isVisible());
	EXPECT_EQ(launchPrompt->result(), int(QDialog::Accepted));
}

TEST_F(LaunchPrompt, AnEmptySelectorLaunchesNothingSavesTheEmptyNameAndCloses)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	// No loadout is added, so the selector's text is empty. Launch stores it over "Stream" and
	// then looks for a loadout named ''.
	config.currentLoadout = "Stream";
	showLaunchPrompt();

	button("Launch")->click();

	EXPECT_EQ(config.currentLoadout, "");
	EXPECT_TRUE(fake.calls.empty());
	EXPECT_EQ(log.texts(), std::vector<std::string>{"Loadout '' not found"});
	QFile saved(file);
	ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
	// Compared as a JSON value rather than through toString(), which would give an empty string
	// for a missing key too. The key has to be there and hold an empty string.
	EXPECT_EQ(QJsonDocument::fromJson(saved.readAll()).object().value(QStringLiteral("currentLoadout")),
		  QJsonValue(QString()));
	EXPECT_FALSE(launchPrompt->isVisible());
}

TEST_F(LaunchPrompt, AProgramAlreadyRunningIsSkippedAndTheRestLaunch)
{
	addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe")});
	// Listed before the launch with just an id and a name, so the match with the entry rests on
	// the name "chat.exe".
	FakeProcess running;
	running.id = 77;
	running.name = "chat.exe";
	fake.add(running);
	showLaunchPrompt();

	button("Launch")->click();

	ASSERT_EQ(fake.calls.size(), 1u);
	EXPECT_EQ(fake.calls[0].fullPath, files.path().toStdString() + "/bot.exe");
	// Searched for rather than expected at a fixed place, since other lines may surround it. 300
	// is LOG_INFO: a skipped program is not a warning.
	EXPECT_NE(std::find(log.lines.begin(), log.lines.end(),
			    LogLine{300, "Program 'chat.exe' is already running, skipping launch"}),
		  log.lines.end());
	EXPECT_FALSE(launchPrompt->isVisible());
}

TEST_F(LaunchPrompt, SkipEscapeAndTheCloseButtonOnlyHideIt)
{
	// With a working path in place, the missing file at the end means that nothing was saved, not
	// that a save failed.
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	struct Way {
		const char *what;
		std::function<void(LaunchWidget *)> end;
	};
	// A button, a key press and a close event reach the dialog by different routes; all three must
	// end in a single rejected().
	const Way ways[] = {
		{"Skip", [this](LaunchWidget *) { button("Skip")->click(); }},
		{"Escape", [](LaunchWidget *prompt) { QTest::keyClick(prompt, Qt::Key_Escape); }},
		{"close button", [](LaunchWidget *prompt) { prompt->close(); }},
	};
	for (const Way &way : ways) {
		SCOPED_TRACE(way.what);
		config = Config();
		addLoadout("Default", {programFile("first.exe")});
		addLoadout("Stream", {programFile("chat.exe")});
		config.currentLoadout = "Default";
		showLaunchPrompt();
		// Moved off the current loadout, so that a way out that took over the selection would show
		// as "Stream" in config.
		selector()->setCurrentText(QStringLiteral("Stream"));
		// Kept to check afterwards that the global still points at the same, merely hidden dialog.
		LaunchWidget *prompt = launchPrompt;
		QSignalSpy rejected(prompt, &QDialog::rejected);

		way.end(prompt);

		EXPECT_EQ(rejected.count(), 1);
		EXPECT_FALSE(prompt->isVisible());
		EXPECT_EQ(prompt->result(), int(QDialog::Rejected));
		EXPECT_EQ(launchPrompt, prompt);
		EXPECT_EQ(config.currentLoadout, "Default");
		EXPECT_TRUE(fake.calls.empty());
		EXPECT_FALSE(QFile::exists(file));
		delete launchPrompt;
		launchPrompt = nullptr;
	}
}

TEST_F(LaunchPrompt, IsMadeOnceAndNeitherRefilledNorShownAgain)
{
	addLoadout("Default");
	showLaunchPrompt();
	LaunchWidget *first = launchPrompt;
	button("Skip")->click();

	// Changed after the prompt was made: a refill would list "Stream" as well, and the selector
	// must still hold "Default" alone.
	addLoadout("Stream");
	config.currentLoadout = "Stream";
	showLaunchPrompt();

	EXPECT_EQ(launchPrompt, first);
	EXPECT_FALSE(launchPrompt->isVisible());
	EXPECT_EQ(selectorItems(), QStringList{QStringLiteral("Default")});
}

TEST_F(LaunchPrompt, BlocksInputToOtherWindowsWhileShown)
{
	QPushButton other(QStringLiteral("Other window"));
	other.resize(200, 50);
	other.show();
	// The native window exists only once the widget has been shown, and the clicks below are sent
	// to it.
	ASSERT_NE(other.windowHandle(), nullptr);
	QSignalSpy clicks(&other, &QPushButton::clicked);
	// Through the window system, where Qt applies modality, as a real click would arrive.
	const auto clickOther = [&other] {
		QTest::mouseClick(other.windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 25));
	};
	// Proves that a click reaches this window before the prompt is up, so that the unchanged count
	// later can only come from modality.
	clickOther();
	ASSERT_EQ(clicks.count(), 1);

	addLoadout("Default");
	showLaunchPrompt();
	clickOther();
	EXPECT_EQ(clicks.count(), 1);

	// Hiding the prompt is enough to lift the block, although the dialog still exists.
	button("Skip")->click();
	clickOther();
	EXPECT_EQ(clicks.count(), 2);
}
