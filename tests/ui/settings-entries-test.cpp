// An entry's own settings edited in the "Edit Program" dialog, and the launch order changed with "Up" and "Down".
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "config/config-file.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Adds lookup by form label for the dialogs, and two readers that tell the sides apart:
// entryFiles() reads the saved configuration, ticks() reads the rows on screen.
class SettingsEntries : public SettingsWindow {
protected:
	// The dialog's field that the form labels with that text.
	template <typename T>
	static T *field(QWidget *dialog, const char *label)
	{
		// Searches every form in the dialog and compares the whole label text, colon included, so
		// "Name:" matches and "Name" does not.
		for (QFormLayout *form : dialog->findChildren<QFormLayout *>()) {
			for (int row = 0; row < form->rowCount(); row++) {
				auto *name =
					qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
				if (!name || name->text() != QString::fromUtf8(label))
					continue;
				QLayoutItem *item = form->itemAt(row, QFormLayout::FieldRole);
				if (auto *widget = qobject_cast<T *>(item->widget()))
					return widget;
				// A field made of several widgets sits in a layout, and its first item counts as
				// the field. If that item is of another type, the result is null.
				if (item->layout())
					return qobject_cast<T *>(item->layout()->itemAt(0)->widget());
			}
		}
		ADD_FAILURE() << "no field labelled " << label;
		return nullptr;
	}

	// The click is handled before this returns, so a caller can check straight away whether the
	// dialog has accepted or is still open.
	static void pressOk(QWidget *dialog)
	{
		dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
	}

	// Reads the model and not the window, so it shows the old order until Save. Compare it with
	// rowNames(), which follows the draft.
	QStringList entryFiles(size_t loadout = 0) const
	{
		QStringList names;
		for (const ProgramEntry &entry : config.loadouts[loadout].programs)
			names << QString::fromStdString(entry.executable);
		return names;
	}

	// Same order as rowNames(), so a moved entry and its tick can be checked at the same index.
	std::vector<bool> ticks()
	{
		std::vector<bool> result;
		for (ProgramListItem *row : rows())
			result.push_back(row->minimizedCheckBox->isChecked());
		return result;
	}
};

} // namespace

TEST_F(SettingsEntries, TheDialogEditsNameArgumentsDelayAndBothFlagsAndTheRowShowsThem)
{
	addLoadout("Default", {programFile("bot.exe"), programFile("chat.sh")});
	ASSERT_NE(open(), nullptr);
	list()->setCurrentRow(0);
	// Ticked before the dialog opens and left unsaved: the dialog's result must be added to the
	// draft without resetting what the row already holds.
	rows().at(0)->minimizedCheckBox->setChecked(true);

	ModalAnswer dialog(QStringLiteral("Edit Program"), [](QWidget *modal) {
		// The lambda captures nothing, so it reaches the configuration through Config::instance()
		// instead of the fixture's member.
		EXPECT_EQ(field<QLineEdit>(modal, "Program:")->text(),
			  QString::fromStdString(Config::instance().loadouts[0].programs[0].path) + "/bot.exe");
		// An entry without a name of its own offers its file name as the placeholder, which is
		// also what its row shows.
		EXPECT_EQ(field<QLineEdit>(modal, "Name:")->placeholderText(), QStringLiteral("bot.exe"));
		// The tags are there on purpose: the row must show them as typed, which the check for
		// plain text below confirms.
		field<QLineEdit>(modal, "Name:")->setText(QStringLiteral("Chat <b>bot</b>"));
		// The quotes must come through the dialog, the save and the reopening unchanged, since
		// they keep "my stream" together as one argument.
		field<QLineEdit>(modal, "Arguments:")->setText(QStringLiteral("--channel \"my stream\""));
		// 2.5 has an exact binary value, so the later check can compare with plain equality.
		field<QDoubleSpinBox>(modal, "Delay:")->setValue(2.5);
		findNamed<QCheckBox>(modal, QStringLiteral("Start with the loadout"))->setChecked(false);
		findNamed<QCheckBox>(modal, QStringLiteral("Keep running at Quit Apps and autoclose"))
			->setChecked(true);
		saveScreenshot(modal, QStringLiteral("edit-program"));
		pressOk(modal);
	});
	button("Edit program")->click();
	ASSERT_TRUE(dialog.answered());
	EXPECT_TRUE(config.loadouts[0].programs[0].name.empty()) << "the saved configuration changes only at Save";
	EXPECT_EQ(rowNames(), (QStringList{"Chat <b>bot</b>", "chat.sh"}));
	// The label is found by its literal text, so the lookup fails if the tags were dropped.
	QLabel *name = findNamed<QLabel>(rows().at(0), QStringLiteral("Chat <b>bot</b>"));
	ASSERT_NE(name, nullptr);
	EXPECT_FALSE(name->isEnabled()) << "a disabled entry looks disabled";
	EXPECT_EQ(name->textFormat(), Qt::PlainText);
	EXPECT_EQ(ticks(), (std::vector<bool>{true, false})) << "the unsaved tick stays";
	EXPECT_EQ(list()->currentRow(), 0);
	saveScreenshot(window, QStringLiteral("settings-edited-entry"));

	saveAndReopen();
	// Taken only after the save, because saving replaces the configuration and an earlier
	// reference might not outlive that.
	const ProgramEntry &entry = config.loadouts[0].programs[0];
	EXPECT_EQ(entry.executable, "bot.exe");
	EXPECT_EQ(entry.name, "Chat <b>bot</b>");
	EXPECT_EQ(entry.arguments, "--channel \"my stream\"");
	EXPECT_EQ(entry.delay, 2.5);
	EXPECT_FALSE(entry.enabled);
	EXPECT_TRUE(entry.keepRunning);
	EXPECT_TRUE(entry.minimized) << "the row's tick, which the dialog leaves as it was";
}

// Only the left button's: a quick second right click, for the row's menu, opens nothing (an unforeseen dialog fails
// the test).
TEST_F(SettingsEntries, ALeftDoubleClickOpensTheDialogAndCancelChangesNothing)
{
	addLoadout("Default", {programFile("bot.sh")});
	ASSERT_NE(open(), nullptr);
	// A copy of the whole configuration, so that a change to a field this test does not name would
	// also be noticed.
	const Config before = config;
	QListWidgetItem *item = list()->item(0);
	list()->setCurrentItem(item);
	// As the system reports a double click: a click, then the second press as a double click.
	const auto doubleClick = [this, row = list()->visualItemRect(item).center()](Qt::MouseButton button) {
		// visualItemRect() gives viewport coordinates, so the events go to the viewport and not to
		// the list around it.
		QTest::mouseClick(list()->viewport(), button, Qt::NoModifier, row);
		QTest::mouseDClick(list()->viewport(), button, Qt::NoModifier, row);
		// Ends the second press, so that the button is not left down when the next double click
		// starts.
		QTest::mouseRelease(list()->viewport(), button, Qt::NoModifier, row);
	};
	// Both come before the answer below is set up, so a dialog opened by either cannot pass for
	// the expected one.
	doubleClick(Qt::RightButton);
	doubleClick(Qt::MiddleButton);

	ModalAnswer dialog(QStringLiteral("Edit Program"), [](QWidget *modal) {
		field<QLineEdit>(modal, "Name:")->setText(QStringLiteral("Renamed"));
		// The typed name must be dropped on both sides: the model equals its copy and the row
		// still shows bot.sh.
		modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
	});
	doubleClick(Qt::LeftButton);
	ASSERT_TRUE(dialog.answered());
	EXPECT_TRUE(config == before);
	EXPECT_EQ(rowNames(), QStringList{"bot.sh"});
}

TEST_F(SettingsEntries, AProgramFileThatIsNotThereIsRefusedInTheDialog)
{
	addLoadout("Default", {{"tools", "bot.sh", false}});
	ASSERT_NE(open(), nullptr);
	list()->setCurrentRow(0);
	// The lambda refers to this string instead of copying it, which works because the click
	// returns only after the dialog is done.
	const QString other = makeFile(QStringLiteral("other.sh"));

	ModalAnswer dialog(QStringLiteral("Edit Program"), [&other](QWidget *modal) {
		QLineEdit *path = field<QLineEdit>(modal, "Program:");
		path->setText(QStringLiteral("/nonexistent/bot.sh"));
		// The first OK must be refused. The same answer then enters a file that exists and presses
		// OK again, which also shows that a refusal does not block a later correct entry.
		pressOk(modal);
		// A failed assertion here leaves only the lambda, not the test.
		ASSERT_TRUE(modal->isVisible()) << "a missing file keeps the dialog open";
		EXPECT_TRUE(findNamed<QLabel>(modal, QStringLiteral("Selected file does not exist or is not readable"))
				    ->isVisible());
		path->setText(other);
		pressOk(modal);
	});
	button("Edit program")->click();
	ASSERT_TRUE(dialog.answered());
	saveAndReopen();
	// The dialog shows one path, but the entry stores folder and file name apart, and the folder
	// has no slash at its end.
	EXPECT_EQ(config.loadouts[0].programs[0].path, files.path().toStdString());
	EXPECT_EQ(config.loadouts[0].programs[0].executable, "other.sh");
}

TEST_F(SettingsEntries, AnUnchangedProgramFileKeepsTheFolderAsTheFileSpellsIt)
{
	// The slash at the end is the point of the test: a folder taken anew from the full path would
	// be stored as "tools", so the path may be rewritten only if its text was changed.
	addLoadout("Default", {{"tools/", "bot.exe", false}});
	ASSERT_NE(open(), nullptr);
	list()->setCurrentRow(0);
	ModalAnswer dialog(QStringLiteral("Edit Program"), [](QWidget *modal) {
		field<QLineEdit>(modal, "Arguments:")->setText(QStringLiteral("-v"));
		pressOk(modal);
	});
	button("Edit program")->click();
	ASSERT_TRUE(dialog.answered());
	saveAndReopen();
	EXPECT_EQ(config.loadouts[0].programs[0].path, "tools/");
	EXPECT_EQ(config.loadouts[0].programs[0].arguments, "-v");
}

TEST_F(SettingsEntries, UpAndDownMoveTheEntryWithItsTickAndTheSelectionFollows)
{
	addLoadout("Default", {programFile("a.sh"), programFile("b.sh"), programFile("c.sh")});
	ASSERT_NE(open(), nullptr);
	// Only c.sh is ticked, so the position of the single true value shows where that entry has
	// gone.
	rows().at(2)->minimizedCheckBox->setChecked(true);
	list()->setCurrentRow(2);

	button("Move program up")->click();
	EXPECT_EQ(rowNames(), (QStringList{"a.sh", "c.sh", "b.sh"}));
	EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
	EXPECT_EQ(list()->currentRow(), 1);

	// The first click brings c.sh from row 1 to row 0; the second finds it at the top and must
	// change neither order nor selection.
	button("Move program up")->click();
	button("Move program up")->click();
	EXPECT_EQ(rowNames(), (QStringList{"c.sh", "a.sh", "b.sh"})) << "nothing moves above the top";
	EXPECT_EQ(list()->currentRow(), 0);

	// Row 2 is b.sh, the last entry, so "Down" has nothing to swap it with.
	list()->setCurrentRow(2);
	button("Move program down")->click();
	EXPECT_EQ(rowNames(), (QStringList{"c.sh", "a.sh", "b.sh"})) << "nothing moves below the bottom";
	// c.sh goes back from row 0 to row 1 and takes its tick along: false, true, false.
	list()->setCurrentRow(0);
	button("Move program down")->click();
	EXPECT_EQ(rowNames(), (QStringList{"a.sh", "c.sh", "b.sh"}));
	EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));

	// Clears the current item, which makes the current row -1. The button must not use that as an
	// index.
	list()->setCurrentItem(nullptr);
	button("Move program down")->click();
	EXPECT_EQ(rowNames(), (QStringList{"a.sh", "c.sh", "b.sh"})) << "without a selection nothing moves";
	// After all these moves the model still has the order from the start, while the draft is at
	// a.sh, c.sh, b.sh.
	EXPECT_EQ(entryFiles(), (QStringList{"a.sh", "b.sh", "c.sh"}))
		<< "the saved configuration changes only at Save";

	saveAndReopen();
	EXPECT_EQ(entryFiles(), (QStringList{"a.sh", "c.sh", "b.sh"}));
	EXPECT_TRUE(config.loadouts[0].programs[1].minimized) << "the tick went with its entry";
	EXPECT_EQ(ticks(), (std::vector<bool>{false, true, false}));
}

TEST_F(SettingsEntries, TheSavedFileHoldsTheOrderAndTheNewSettings)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	// Arguments and delay differ from those of a.sh, so settings left behind at the old index
	// would show in the comparison below.
	ProgramEntry bot = programFile("bot.sh");
	bot.arguments = "--channel me";
	bot.delay = 1.5;
	addLoadout("Default", {programFile("a.sh"), bot});
	ASSERT_NE(open(), nullptr);
	list()->setCurrentRow(1);
	button("Move program up")->click();
	button("Save")->click();

	Config saved;
	readConfigFile(saved, file);
	ASSERT_EQ(saved.loadouts.size(), 1u);
	// Whole entries are compared: bot.sh has moved from index 1 to index 0 and still has its
	// arguments and its delay of 1.5.
	EXPECT_EQ(saved.loadouts[0].programs, (std::vector<ProgramEntry>{bot, programFile("a.sh")}));
}

TEST_F(SettingsEntries, WhereNoProgramStartsMinimisedTheFlagIsHiddenAndAutocloseSaysWhatItEnds)
{
	// Set before the window opens, because the texts and the visibility of the flag are checked on
	// a newly built window each time.
	fake.minimizedStarts = false;
	addLoadout("Default", {programFile("bot.sh", true)});
	ASSERT_NE(open(), nullptr);
	EXPECT_NE(findNamed<QCheckBox>(window, QStringLiteral("Autoclose (programs it started)")), nullptr);
	// isVisibleTo() asks whether the box would show whenever the window does, so the result does
	// not depend on the window itself being on screen.
	EXPECT_FALSE(rows().at(0)->minimizedCheckBox->isVisibleTo(window));
	saveScreenshot(window, QStringLiteral("settings-linux"));

	// The window is closed and opened again after the switch, so the test does not ask an open
	// window to follow it.
	fake.minimizedStarts = true;
	closeWindow();
	ASSERT_NE(open(), nullptr);
	EXPECT_NE(findNamed<QCheckBox>(window, QStringLiteral("Autoclose (only for .exe)")), nullptr);
	EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isVisibleTo(window));
}

TEST_F(SettingsEntries, TheTriggersDialogSetsTheLoadoutsOutputsAndKeepsNamesItDoesNotOffer)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default");
	addLoadout("Live");
	// "someday" has no box in the dialog, while "recording" has one. The dialog may change the
	// second but must hand the first back.
	config.loadouts[1].launchOn = {"someday", "recording"};
	ASSERT_NE(open(), nullptr);
	// The dialog works on the selected loadout, here "Live" at index 1; "Default" must end up with
	// no triggers.
	selector()->setCurrentIndex(1);

	ModalAnswer cancelled(QStringLiteral("Loadout Triggers"), [](QWidget *modal) {
		findNamed<QCheckBox>(modal, QStringLiteral("Streaming starts"))->setChecked(true);
		modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
	});
	button("Loadout triggers")->click();
	ASSERT_TRUE(cancelled.answered());
	EXPECT_EQ(config.loadouts[1].launchOn, (std::vector<std::string>{"someday", "recording"}));

	ModalAnswer dialog(QStringLiteral("Loadout Triggers"), [](QWidget *modal) {
		EXPECT_TRUE(findNamed<QCheckBox>(modal, QStringLiteral("Recording starts"))->isChecked());
		// This also checks the cancelled dialog: had its tick reached the draft, the box would be
		// set here.
		EXPECT_FALSE(findNamed<QCheckBox>(modal, QStringLiteral("Streaming starts"))->isChecked());
		findNamed<QCheckBox>(modal, QStringLiteral("Streaming starts"))->setChecked(true);
		findNamed<QCheckBox>(modal, QStringLiteral("The virtual camera starts"))->setChecked(true);
		findNamed<QCheckBox>(modal, QStringLiteral("Recording starts"))->setChecked(false);
		findNamed<QCheckBox>(modal, QStringLiteral("End what they launched when the last of them stops"))
			->setChecked(true);
		saveScreenshot(modal, QStringLiteral("loadout-triggers"));
		pressOk(modal);
	});
	button("Loadout triggers")->click();
	ASSERT_TRUE(dialog.answered());
	EXPECT_EQ(config.loadouts[1].launchOn, (std::vector<std::string>{"someday", "recording"}))
		<< "the saved configuration changes only at Save";
	saveAndReopen();
	// Starting from someday, recording: the unknown name stays in front, "recording" goes with its
	// box, and the two newly ticked outputs follow in this order.
	EXPECT_EQ(config.loadouts[1].launchOn, (std::vector<std::string>{"someday", "streaming", "virtualCamera"}));
	EXPECT_TRUE(config.loadouts[1].quitOnStop);
	EXPECT_TRUE(config.loadouts[0].launchOn.empty()) << "only the selected loadout";

	// Saves the reopened window without an edit, so reading triggers into a window and writing
	// them out again must not change them either.
	button("Save")->click();
	Config saved;
	readConfigFile(saved, file);
	EXPECT_EQ(saved.loadouts, config.loadouts);
}
