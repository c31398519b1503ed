/*
 * Checks what Save, Close and a failed write do with the window's state. Save copies check boxes,
 * selection and row ticks into config and writes the file; success closes the window, while a
 * failure keeps it open with config already updated. Since a closed window is deleted later by an
 * event, tests deliver that event before they judge the window closed or open the next one.
 * moduleConfigFile() supplies the path that Save writes to, and tests read that file back as JSON
 * or through readConfigFile().
 */
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "config/config-file.hpp"

#include "ui/settings-window-pointer.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

namespace {

class SettingsSave : public SettingsWindow {
protected:
	// The configuration as config.json holds it, or an empty object when there is no such file.
	static QJsonObject savedFile(const QString &file)
	{
		// A file that cannot be parsed gives an empty object as well, so comparing the result with
		// configToJson() also catches broken output.
		QFile saved(file);
		if (!saved.open(QIODevice::ReadOnly))
			return QJsonObject();
		return QJsonDocument::fromJson(saved.readAll()).object();
	}

	bool windowClosed()
	{
		// Closing only schedules the deletion, and without delivering it the pointer would still
		// be set. Widgets looked up earlier may be gone after this call, so fetch them again.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return settingsWindow == nullptr;
	}
};

} // namespace

TEST_F(SettingsSave, CopiesTheWindowIntoTheModelWritesItAndCloses)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const struct {
		bool enabled, askToLaunch, autoclose;
	} flagSets[] = {{true, false, true}, {false, true, false}};
	// The two sets are opposites, so each flag is saved once as true and once as false.
	for (const auto &flags : flagSets) {
		SCOPED_TRACE(testing::Message() << flags.enabled << flags.askToLaunch << flags.autoclose);
		config = Config();
		// The model starts with each flag reversed; a flag that Save forgot to copy would keep the
		// wrong value and fail.
		config.enabled = !flags.enabled;
		config.askToLaunch = !flags.askToLaunch;
		config.autoclose = !flags.autoclose;
		addLoadout("Default", {programFile("first.exe")});
		addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe", true), programFile("notes.txt")});
		config.currentLoadout = "Default";
		ASSERT_NE(open(), nullptr);

		checkBox("Enable Quickmuster")->setChecked(flags.enabled);
		checkBox("Ask on launch")->setChecked(flags.askToLaunch);
		checkBox("Autoclose (only for .exe)")->setChecked(flags.autoclose);
		selector()->setCurrentText(QStringLiteral("Stream"));
		// Of the Stream rows, chat.exe goes from false to true, bot.exe from true to false, and
		// notes.txt is left alone, which gives true, false, false.
		rows().at(0)->minimizedCheckBox->setChecked(true);
		rows().at(1)->minimizedCheckBox->setChecked(false);
		button("Save")->click();

		EXPECT_TRUE(windowClosed());
		EXPECT_EQ(config.enabled, flags.enabled);
		EXPECT_EQ(config.askToLaunch, flags.askToLaunch);
		EXPECT_EQ(config.autoclose, flags.autoclose);
		EXPECT_EQ(config.currentLoadout, "Stream");
		const std::vector<bool> ticks = {config.loadouts[1].programs[0].minimized,
						 config.loadouts[1].programs[1].minimized,
						 config.loadouts[1].programs[2].minimized};
		EXPECT_EQ(ticks, (std::vector<bool>{true, false, false}));
		EXPECT_EQ(savedFile(file), config.configToJson());
	}
}

TEST_F(SettingsSave, TicksSurviveTheNextWindowOnlyWhenSaved)
{
	addLoadout("Default", {programFile("chat.exe")});
	// Called for its effect, as the path is not needed: without a configuration folder the Save
	// below would fail and keep the window open.
	moduleConfigFile();
	ASSERT_NE(open(), nullptr);
	rows().at(0)->minimizedCheckBox->setChecked(true);
	closeWindow();
	ASSERT_NE(open(), nullptr);
	EXPECT_FALSE(rows().at(0)->minimizedCheckBox->isChecked()) << "closed without saving";

	rows().at(0)->minimizedCheckBox->setChecked(true);
	button("Save")->click();
	// Also delivers the old window's deletion, so that open() starts from a new one.
	ASSERT_TRUE(windowClosed());
	ASSERT_NE(open(), nullptr);
	EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isChecked());
}

TEST_F(SettingsSave, EachRowsTickGoesToItsOwnEntryEvenForTwoEntriesOfOneFile)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const ProgramEntry chat = programFile("chat.exe");
	// The third entry repeats the path and name of the first and differs in its tick. Both ticks
	// are then flipped, so matching rows to entries by file would write to the wrong one.
	addLoadout("Default", {chat, programFile("bot.exe"), {chat.path, chat.executable, true}});
	ASSERT_NE(open(), nullptr);
	rows().at(0)->minimizedCheckBox->setChecked(true);
	rows().at(2)->minimizedCheckBox->setChecked(false);

	button("Save")->click();

	const std::vector<bool> flags = {config.loadouts[0].programs[0].minimized,
					 config.loadouts[0].programs[1].minimized,
					 config.loadouts[0].programs[2].minimized};
	EXPECT_EQ(flags, (std::vector<bool>{true, false, false}));
	// Read back through the program's own reader, to show that the file restores the same entries
	// and not merely that the model in memory is right.
	Config saved;
	readConfigFile(saved, file);
	EXPECT_EQ(saved.loadouts, config.loadouts);
}

TEST_F(SettingsSave, TicksGoToTheSelectedOfTwoLoadoutsOfOneName)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Twin", {programFile("first.sh")});
	addLoadout("Twin", {programFile("second.sh")});
	ASSERT_NE(open(), nullptr);
	// Both loadouts are called Twin, so the index is what makes the second one the target of the
	// tick.
	selector()->setCurrentIndex(1);
	rows().at(0)->minimizedCheckBox->setChecked(true);

	button("Save")->click();

	EXPECT_FALSE(config.loadouts[0].programs[0].minimized);
	EXPECT_TRUE(config.loadouts[1].programs[0].minimized);
	EXPECT_EQ(config.currentLoadout, "Twin") << "the current loadout stays a name";
	Config saved;
	readConfigFile(saved, file);
	EXPECT_EQ(saved.loadouts, config.loadouts) << "both loadouts of the name are saved";
}

TEST_F(SettingsSave, AnEmptySelectorOrAnEmptyListStillCopiesTheFlagsAndCloses)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	struct Case {
		const char *what;
		bool withLoadout;
		std::string currentAfter;
	};
	// With an empty selector the current loadout becomes an empty name; with one loadout that has
	// no programs it becomes "Empty".
	for (const Case &test : {Case{"empty selector", false, ""}, Case{"empty list", true, "Empty"}}) {
		SCOPED_TRACE(test.what);
		config = Config();
		// Names no existing loadout in either case, so a Save that left the old name in place
		// would be noticed.
		config.currentLoadout = "Stream";
		if (test.withLoadout)
			addLoadout("Empty");
		ASSERT_NE(open(), nullptr);
		checkBox("Enable Quickmuster")->setChecked(true);
		checkBox("Autoclose (only for .exe)")->setChecked(true);

		button("Save")->click();

		EXPECT_TRUE(windowClosed());
		EXPECT_TRUE(config.enabled);
		EXPECT_TRUE(config.autoclose);
		EXPECT_EQ(config.currentLoadout, test.currentAfter);
		EXPECT_EQ(config.loadouts.size(), test.withLoadout ? 1u : 0u);
		EXPECT_EQ(savedFile(file), config.configToJson());
	}
}

TEST_F(SettingsSave, ProgramAndLoadoutEditsMadeBeforeReachTheFile)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default", {programFile("first.exe")});
	ASSERT_NE(open(), nullptr);
	// Removing comes first and adding second, both in the draft, so the file should hold chat.exe
	// alone.
	list()->setCurrentRow(0);
	button("Remove program")->click();
	ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(makeFile(QStringLiteral("chat.exe"))));
	button("Add program")->click();
	ASSERT_TRUE(dialog.answered());

	button("Save")->click();

	// A missing key or index in Qt's JSON classes yields an empty value and no crash, so a wrong
	// file ends at the size check below.
	const QJsonArray loadouts = savedFile(file).value(QStringLiteral("loadouts")).toArray();
	const QJsonArray programs = loadouts.at(0).toObject().value(QStringLiteral("programs")).toArray();
	ASSERT_EQ(programs.size(), 1);
	const QJsonObject program = programs.at(0).toObject();
	EXPECT_EQ(program.value(QStringLiteral("executable")).toString(), QStringLiteral("chat.exe"));
	EXPECT_EQ(program.value(QStringLiteral("path")).toString(), files.path());
}

TEST_F(SettingsSave, AFailedSaveSaysSoNamesTheFileAndKeepsTheWindowAsTheUserLeftIt)
{
	struct Case {
		const char *what;
		bool withFolder;
	};
	for (const Case &test : {Case{"no configuration folder", false}, Case{"file cannot be written", true}}) {
		SCOPED_TRACE(test.what);
		config = Config();
		addLoadout("Default", {programFile("first.exe")});
		addLoadout("Stream", {programFile("chat.exe")});
		// The message names the path only when there is one; without a configuration folder it
		// gives that as the reason.
		QString expectedText = QStringLiteral("Settings could not be saved: no configuration folder");
		QString file;
		if (test.withFolder) {
			file = moduleConfigFile();
			ASSERT_FALSE(file.isEmpty());
			// A folder where config.json should be: no file can be put there.
			ASSERT_TRUE(QDir().mkpath(file));
			expectedText = QStringLiteral("Settings could not be saved to ") + file;
		} else {
			// Takes away what an earlier moduleConfigFile() may have set up, so that Save has no
			// path at all.
			libobsHost::dropModuleConfig();
		}
		ASSERT_NE(open(), nullptr);
		checkBox("Enable Quickmuster")->setChecked(true);
		checkBox("Ask on launch")->setChecked(false);
		selector()->setCurrentText(QStringLiteral("Stream"));
		rows().at(0)->minimizedCheckBox->setChecked(true);
		// Filled by the callback and compared after the click, so a box that did not appear leaves
		// it empty and fails the comparison too.
		QString shownText;
		ModalAnswer error(QStringLiteral("Error"), [&shownText](QWidget *modal) {
			auto *box = qobject_cast<QMessageBox *>(modal);
			ASSERT_NE(box, nullptr);
			shownText = box->text();
			EXPECT_EQ(box->icon(), QMessageBox::Warning);
			EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
			box->button(QMessageBox::Ok)->click();
		});

		button("Save")->click();

		EXPECT_TRUE(error.answered());
		EXPECT_EQ(shownText, expectedText);
		// Delivering pending deletions first matters here as well: a window that was already on
		// its way out would otherwise still look open.
		EXPECT_FALSE(windowClosed()) << "the window stays open";
		EXPECT_TRUE(checkBox("Enable Quickmuster")->isChecked());
		EXPECT_FALSE(checkBox("Ask on launch")->isChecked());
		EXPECT_EQ(selector()->currentText(), QStringLiteral("Stream"));
		EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isChecked());
		// The model keeps what was copied, so a later save from anywhere still has it.
		EXPECT_TRUE(config.enabled);
		EXPECT_FALSE(config.askToLaunch);
		EXPECT_EQ(config.currentLoadout, "Stream");
		EXPECT_TRUE(config.loadouts[1].programs[0].minimized);
		// Clears the folder standing in for config.json, so that later saves to this path are not
		// blocked by it.
		if (test.withFolder)
			QDir(file).removeRecursively();
		closeWindow();
	}
}

TEST_F(SettingsSave, DiscardLeavesTheConfigurationAsItWasEditsIncluded)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default", {programFile("first.exe")});
	config.currentLoadout = "Default";
	ASSERT_NE(open(), nullptr);
	checkBox("Enable Quickmuster")->setChecked(true);
	// Together with the flag above and the program added below, this covers the three kinds of
	// edit that Discard has to drop.
	rows().at(0)->minimizedCheckBox->setChecked(true);
	ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(makeFile(QStringLiteral("chat.exe"))));
	button("Add program")->click();
	ASSERT_TRUE(dialog.answered());

	// Closing with unsaved edits asks first. The answer has to be ready before "Close" is pressed,
	// as the question opens within that click.
	ModalAnswer question(QStringLiteral("Quickmuster Settings"), [](QWidget *modal) {
		qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Discard)->click();
	});
	button("Close")->click();

	EXPECT_TRUE(question.answered());
	EXPECT_TRUE(windowClosed());
	EXPECT_FALSE(config.enabled);
	EXPECT_FALSE(config.loadouts[0].programs[0].minimized);
	EXPECT_EQ(config.loadouts[0].programs.size(), 1u) << "the added program was in the draft only";
	// Discard must not write either; no file existed before, so one found now would come from this
	// window.
	EXPECT_FALSE(QFile::exists(file));
}

TEST_F(SettingsSave, AConfigFileThatCouldNotBeReadIsNamedInTheWindowUntilASaveSucceeds)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const std::string notice = "config.json could not be read; it was kept as " + file.toStdString() +
				   ".bak. Saving writes a new config.json.";
	addLoadout("Default");
	// The notice is put straight into the model; no broken file is needed to see how the window
	// shows it.
	config.fileNotice = notice;
	ASSERT_NE(open(), nullptr);
	QLabel *label = findNamed<QLabel>(window, QString::fromStdString(notice));
	ASSERT_NE(label, nullptr);
	EXPECT_TRUE(label->isVisible());
	// The notice contains a file path, and plain text keeps characters in it from being taken for
	// markup.
	EXPECT_EQ(label->textFormat(), Qt::PlainText);
	saveScreenshot(window, QStringLiteral("settings-unreadable-config"));

	button("Save")->click();

	EXPECT_TRUE(config.fileNotice.empty());
	EXPECT_TRUE(QFile::exists(file));
	// The saved window has to be destroyed before the next open(), or the checks could meet the
	// old label.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	ASSERT_NE(open(), nullptr);
	// The notice text is gone by now, so the label cannot be found by it; it is taken from its
	// place as the first item of the layout.
	auto *shownAgain = qobject_cast<QLabel *>(window->layout()->itemAt(0)->widget());
	ASSERT_NE(shownAgain, nullptr);
	// isHidden() tells that the label itself was hidden, whereas isVisible() would also be false
	// merely because a parent was not shown.
	EXPECT_TRUE(shownAgain->isHidden()) << "the notice is gone after a successful save";
}

TEST_F(SettingsSave, AConfigFileThatCouldNotBeOpenedIsNotReplacedAndTheWindowStaysOpen)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default");
	config.fileNotice = "config.json could not be opened: Permission denied";
	// Makes Save refuse to write, although the folder is there and a file could be created. The
	// existing file could not be read, so replacing it would lose its contents.
	config.keepFileAsItIs = true;
	ASSERT_NE(open(), nullptr);
	EXPECT_TRUE(findNamed<QLabel>(window, QStringLiteral("config.json could not be opened: Permission denied"))
			    ->isVisible());

	ModalAnswer error(QStringLiteral("Error"), [&file](QWidget *modal) {
		auto *box = qobject_cast<QMessageBox *>(modal);
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->text(), QStringLiteral("Settings could not be saved to ") + file);
		box->button(QMessageBox::Ok)->click();
	});
	button("Save")->click();

	EXPECT_TRUE(error.answered());
	// The pointer is tested before use because the window would be gone if Save had closed it.
	EXPECT_FALSE(window.isNull());
	EXPECT_TRUE(window && window->isVisible());
	EXPECT_FALSE(QFile::exists(file)) << "nothing was written";
	// The notice is cleared by a successful save; after this failed one it has to stay.
	EXPECT_FALSE(config.fileNotice.empty());
}
