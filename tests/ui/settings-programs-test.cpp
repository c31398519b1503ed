/*
 * Exercises the program list of the settings window: adding through the file dialog, removing
 * rows, and starting and ending the programs of a loadout. Edits go into a draft that "Launch
 * Apps" already uses, while config keeps its old content until Save, so tests check the rows first
 * and the model after saving. Where one click leads to two dialogs, a ModalAnswer for each is
 * built beforehand and told apart by title. Launches end up in the fixture's fake, whose recorded
 * calls, processes and handles are compared with the entries.
 */
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "settings-fixture.hpp"

#include "ui/settings-window-pointer.hpp"
#include "launch/registry.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMessageBox>

namespace {

class SettingsPrograms : public SettingsWindow {
protected:
	// Answers the "Error" box after checking its text, as a user who reads it and presses OK.
	static std::function<void(QWidget *)> errorBox(const char *text)
	{
		// The closure keeps the bare pointer, not a copy of the text, so callers must pass
		// something that outlives the dialog, such as a string literal.
		return [text](QWidget *modal) {
			auto *box = qobject_cast<QMessageBox *>(modal);
			ASSERT_NE(box, nullptr);
			EXPECT_EQ(box->text(), QString::fromUtf8(text));
			EXPECT_EQ(box->icon(), QMessageBox::Warning);
			EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
			// This helper is static and cannot reach the fixture's window member, so the parent is
			// compared with the global settingsWindow.
			EXPECT_EQ(box->parentWidget(), settingsWindow);
			box->button(QMessageBox::Ok)->click();
		};
	}

	// Adds a program through "Add" and the file dialog.
	void addThroughDialog(const QString &path)
	{
		ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(path));
		button("Add program")->click();
		EXPECT_TRUE(dialog.answered());
	}

	// "Remove program" works on the current row, so this has to come before the button is pressed.
	void selectRow(int index) { list()->setCurrentRow(index); }
};

} // namespace

TEST_F(SettingsPrograms, AddAppendsTheChosenFileToTheLoadoutAndTheList)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default", {programFile("first.exe", true)});
	addLoadout("Stream");
	ASSERT_NE(open(), nullptr);
	// The blank and the umlaut have to survive the way from the dialog through the model and the
	// saved file back into the row.
	const QString chosen = makeFile(QStringLiteral("Sound Böard.exe"));

	addThroughDialog(chosen);
	EXPECT_EQ(config.loadouts[0].programs.size(), 1u) << "the saved configuration changes only at Save";
	EXPECT_FALSE(QFile::exists(file)) << "adding does not save";
	EXPECT_EQ(list()->currentRow(), 1) << "the new row is selected";
	saveAndReopen();

	// The chosen path is split into folder and file name, and a new entry starts unminimized even
	// though the existing one is minimized.
	const std::vector<ProgramEntry> expected = {config.loadouts[0].programs[0],
						    {files.path().toStdString(), "Sound Böard.exe", false}};
	EXPECT_EQ(config.loadouts[0].programs, expected);
	EXPECT_TRUE(config.loadouts[1].programs.empty());
	EXPECT_EQ(rowNames(), (QStringList{"first.exe", "Sound Böard.exe"}));
	// The row joins folder and name again, and the result must be the very path that was picked.
	EXPECT_EQ(rows().at(1)->filePath, chosen);
	EXPECT_FALSE(rows().at(1)->minimizedCheckBox->isChecked());
	EXPECT_EQ(list()->item(1)->sizeHint().height(), 30);
}

TEST_F(SettingsPrograms, AddingAFileTwiceGivesTwoEntriesAndTwoRows)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	const QString chosen = makeFile(QStringLiteral("chat.exe"));

	// Picking the same file again is no error and is not merged; two equal entries come out.
	addThroughDialog(chosen);
	addThroughDialog(chosen);
	saveAndReopen();

	ASSERT_EQ(config.loadouts[0].programs.size(), 2u);
	EXPECT_EQ(config.loadouts[0].programs[0], config.loadouts[0].programs[1]);
	EXPECT_EQ(rowNames(), (QStringList{"chat.exe", "chat.exe"}));
}

TEST_F(SettingsPrograms, CancellingTheFileDialogChangesNothing)
{
	addLoadout("Default", {programFile("first.exe")});
	ASSERT_NE(open(), nullptr);
	const Config before = config;
	ModalAnswer dialog(QStringLiteral("Select Program"), [](QWidget *modal) {
		// "buttonBox" is the object name inside Qt's own file dialog. A native platform dialog has
		// no such child, so the test depends on the Qt one being shown.
		auto *buttons = modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
		ASSERT_NE(buttons, nullptr);
		buttons->button(QDialogButtonBox::Cancel)->click();
	});

	button("Add program")->click();

	EXPECT_TRUE(dialog.answered());
	EXPECT_TRUE(config == before);
	EXPECT_EQ(list()->count(), 1);
}

// What the dialog lists in a folder of programs, once it has read the folder.
static QStringList listedNames(QFileDialog *dialog, const QString &folder, int expected)
{
	auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
	// An empty result lets the caller's checks fail with a message, where using the view would
	// crash.
	if (!view)
		return {};
	dialog->setDirectory(folder);
	QStringList names;
	QElapsedTimer waited;
	waited.start();
	// The dialog fills its model in the background, so events have to run until the names arrive.
	// The loop ends at the expected count or after five seconds, and a timeout returns whatever
	// has been listed so far.
	while (names.size() < expected && waited.elapsed() < 5000) {
		QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
		// Each pass reads the whole view anew; without clearing, names from the pass before would
		// be counted twice and end the wait too early.
		names.clear();
		// Fetched again on each pass, since the root index may change while the folder is being
		// loaded.
		const QModelIndex root = view->rootIndex();
		for (int row = 0; row < view->model()->rowCount(root); row++)
			names << view->model()->index(row, 0, root).data().toString();
	}
	names.sort();
	return names;
}

TEST_F(SettingsPrograms, TheFileDialogListsProgramsWithoutADotInTheirName)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	// "chatterino" has no extension, so a name filter that asks for a dot would hide it. "bot.sh"
	// is there as the ordinary case beside it.
	const QString folder = QFileInfo(makeFile(QStringLiteral("chatterino"))).absolutePath();
	makeFile(QStringLiteral("bot.sh"));
	QStringList listed;
	// Captures by reference, which works because the callback runs during the click below, while
	// listed and folder still exist.
	ModalAnswer dialog(QStringLiteral("Select Program"), [&](QWidget *modal) {
		auto *fileDialog = qobject_cast<QFileDialog *>(modal);
		ASSERT_NE(fileDialog, nullptr);
		listed = listedNames(fileDialog, folder, 2);
		// Leaves without a choice, so the click ends with nothing added.
		fileDialog->reject();
	});

	button("Add program")->click();

	EXPECT_TRUE(dialog.answered());
	EXPECT_TRUE(listed.contains(QStringLiteral("chatterino"))) << listed.join(QLatin1Char('|')).toStdString();
	EXPECT_TRUE(listed.contains(QStringLiteral("bot.sh"))) << listed.join(QLatin1Char('|')).toStdString();
}

TEST_F(SettingsPrograms, AFileGoneBeforeTheCheckIsReportedBeforeAMissingLoadout)
{
	struct Case {
		const char *what;
		bool withLoadout;
	};
	// The second case has two things wrong at once, a vanished file and no loadout. The expected
	// text shows that the file is checked first.
	for (const Case test : {Case{"loadout selected", true}, Case{"no loadout either", false}}) {
		SCOPED_TRACE(test.what);
		config = Config();
		if (test.withLoadout)
			addLoadout("Default", {programFile("first.exe")});
		ASSERT_NE(open(), nullptr);
		const Config before = config;
		const QString chosen = makeFile(QStringLiteral("vanishing.exe"));
		// Removed while the dialog closes, after Qt's own dialog checked that it exists.
		ModalAnswer dialog(QStringLiteral("Select Program"),
				   pickFile(chosen, [chosen] { QFile::remove(chosen); }));
		// Both answers must exist before the click, because the error box follows the file dialog
		// within the same click.
		ModalAnswer error(QStringLiteral("Error"), errorBox("Selected file does not exist or is not readable"));

		button("Add program")->click();

		EXPECT_TRUE(dialog.answered());
		EXPECT_TRUE(error.answered());
		EXPECT_TRUE(config == before);
		EXPECT_EQ(list()->count(), test.withLoadout ? 1 : 0);
		closeWindow();
	}
}

TEST_F(SettingsPrograms, AddingWithoutASelectedLoadoutSaysSo)
{
	ASSERT_NE(open(), nullptr);
	// The file exists here, so the check for a readable file passes and the missing loadout is
	// what gets reported.
	ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(makeFile(QStringLiteral("chat.exe"))));
	ModalAnswer error(QStringLiteral("Error"), errorBox("No loadout selected"));

	button("Add program")->click();

	EXPECT_TRUE(dialog.answered());
	EXPECT_TRUE(error.answered());
	EXPECT_TRUE(config.loadouts.empty());
	EXPECT_EQ(list()->count(), 0);
}

TEST_F(SettingsPrograms, RemoveTakesTheCurrentRowAndEveryMatchingEntry)
{
	struct Case {
		const char *what;
		int row;
		QStringList rowsAfter;
		std::vector<std::string> entriesAfter;
	};
	const Case cases[] = {
		{"first", 0, {"b.exe", "c.txt"}, {"b.exe", "c.txt"}},
		{"middle", 1, {"a.exe", "c.txt"}, {"a.exe", "c.txt"}},
		{"last", 2, {"a.exe", "b.exe"}, {"a.exe", "b.exe"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		config = Config();
		addLoadout("Default", {programFile("a.exe"), programFile("b.exe", true), programFile("c.txt")});
		// Holds b.exe as well, so a removal that searched beyond the selected loadout would show
		// up in the "middle" case.
		addLoadout("Other", {programFile("b.exe")});
		ASSERT_NE(open(), nullptr);
		selectRow(test.row);

		button("Remove program")->click();

		// Checked once on the live window and once after saving and reopening, so a row that
		// vanished without its entry would come back and fail the second check.
		EXPECT_EQ(rowNames(), test.rowsAfter);
		saveAndReopen();
		EXPECT_EQ(rowNames(), test.rowsAfter);
		std::vector<std::string> entries;
		for (const ProgramEntry &entry : config.loadouts[0].programs)
			entries.push_back(entry.executable);
		EXPECT_EQ(entries, test.entriesAfter);
		EXPECT_EQ(config.loadouts[1].programs.size(), 1u) << "other loadouts keep theirs";
		closeWindow();
	}
}

TEST_F(SettingsPrograms, RemovingOneOfTwoRowsForOneFileRemovesExactlyItsEntry)
{
	// The two chat.exe entries differ in their minimized flag alone. Removing row 0 leaves bot.exe
	// at 0 and the minimized chat.exe at 1; removing row 2 leaves the unminimized chat.exe at 0
	// and bot.exe at 1.
	for (int selected : {0, 2}) {
		SCOPED_TRACE(selected);
		config = Config();
		addLoadout("Default", {programFile("chat.exe"), programFile("bot.exe"), programFile("chat.exe", true)});
		ASSERT_NE(open(), nullptr);
		selectRow(selected);

		button("Remove program")->click();
		saveAndReopen();

		ASSERT_EQ(config.loadouts[0].programs.size(), 2u);
		EXPECT_EQ(config.loadouts[0].programs[selected == 0 ? 0 : 1].executable, "bot.exe");
		EXPECT_EQ(config.loadouts[0].programs[selected == 0 ? 1 : 0].minimized, selected == 0)
			<< "the other entry of the file stays as it was";
		EXPECT_EQ(rowNames().size(), 2);
		closeWindow();
	}
}

TEST_F(SettingsPrograms, RemoveWithoutACurrentRowOrARowWidgetDoesNothing)
{
	addLoadout("Default", {programFile("a.exe")});
	ASSERT_NE(open(), nullptr);
	const Config before = config;

	// Clears the current row while the list still has one, so the button must not fall back to the
	// first row.
	list()->setCurrentItem(nullptr);
	button("Remove program")->click();
	EXPECT_EQ(list()->count(), 1);

	// Passing the list as parent appends the item and gives the list ownership. It carries no row
	// widget, so there is no program behind it to remove.
	auto *plain = new QListWidgetItem(QStringLiteral("not a row"), list());
	list()->setCurrentItem(plain);
	button("Remove program")->click();
	EXPECT_EQ(list()->count(), 2);
	EXPECT_TRUE(config == before);
}

TEST_F(SettingsPrograms, ARowStandsForItsEntryHoweverAHandWrittenFileSpellsTheFolder)
{
	// Spellings a file dialog would hardly give: relative, with a trailing slash, with a "." part,
	// empty, and in Windows form. Rebuilding the folder from a cleaned-up path, say "/tmp/tools"
	// for "/tmp/./tools", would no longer match the stored entry.
	const char *folders[] = {"tools", "/tmp/tools/", "/tmp/./tools", "", "C:\\Tools"};
	for (const char *folder : folders) {
		SCOPED_TRACE(folder);
		for (const bool remove : {true, false}) {
			config = Config();
			addLoadout("Default", {{folder, "tool.exe", false}, programFile("a.exe")});
			ASSERT_NE(open(), nullptr);
			// A copy, because Save may replace the vector it comes from.
			const ProgramEntry other = config.loadouts[0].programs[1];
			if (remove) {
				selectRow(0);
				button("Remove program")->click();
				EXPECT_EQ(rowNames(), QStringList{"a.exe"});
				// Stands by in case Save reports an error. Whether it was needed is not checked:
				// the model receives the edits even when the file cannot be written, and the model
				// is what this test looks at.
				ModalAnswer saveFailed(QStringLiteral("Error"), [](QWidget *modal) {
					qobject_cast<QDialog *>(modal)->accept();
				});
				button("Save")->click();
				EXPECT_EQ(config.loadouts[0].programs, std::vector<ProgramEntry>{other});
			} else {
				rows().at(0)->minimizedCheckBox->setChecked(true);
				ModalAnswer saveFailed(QStringLiteral("Error"), [](QWidget *modal) {
					qobject_cast<QDialog *>(modal)->accept();
				});
				button("Save")->click();
				EXPECT_TRUE(config.loadouts[0].programs[0].minimized) << "its tick is saved";
				EXPECT_FALSE(config.loadouts[0].programs[1].minimized);
			}
			closeWindow();
		}
	}
}

TEST_F(SettingsPrograms, TheSecondOfTwoLoadoutsOfOneNameIsEditedLaunchedAndRemovedAlone)
{
	addLoadout("Twin", {programFile("first.sh")});
	addLoadout("Twin", {programFile("second.sh")});
	ASSERT_NE(open(), nullptr);
	selector()->setCurrentIndex(1);

	addThroughDialog(makeFile(QStringLiteral("third.sh")));
	saveAndReopen();
	// The current loadout is saved as a name, which cannot tell the twins apart, so the second one
	// has to be selected again after reopening.
	selector()->setCurrentIndex(1);
	ASSERT_EQ(config.loadouts[1].programs.size(), 2u);
	EXPECT_EQ(config.loadouts[1].programs[1].executable, "third.sh");
	EXPECT_EQ(config.loadouts[0].programs.size(), 1u);

	button("Launch Apps")->click();
	std::vector<std::string> launched;
	for (const FakeCall &call : fake.calls)
		launched.push_back(call.fullPath);
	// Calls are compared in entry order. A launch by name would have found the first Twin and
	// started first.sh.
	EXPECT_EQ(launched, (std::vector<std::string>{config.loadouts[1].programs[0].path + "/second.sh",
						      config.loadouts[1].programs[1].path + "/third.sh"}));

	ModalAnswer confirm(QStringLiteral("Remove Loadout"), [](QWidget *modal) {
		qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
	});
	button("Remove loadout")->click();
	ASSERT_TRUE(confirm.answered());
	EXPECT_EQ(selectorItems(), QStringList{"Twin"});
	EXPECT_EQ(rowNames(), QStringList{"first.sh"});
	saveAndReopen();
	ASSERT_EQ(config.loadouts.size(), 1u);
	EXPECT_EQ(config.loadouts[0].programs[0].executable, "first.sh");
}

TEST_F(SettingsPrograms, LaunchAppsLaunchesTheSelectedLoadoutWithUnsavedEdits)
{
	addLoadout("Default", {programFile("first.exe")});
	addLoadout("Stream", {programFile("chat.exe", true)});
	config.currentLoadout = "Default";
	ASSERT_NE(open(), nullptr);
	selector()->setCurrentText(QStringLiteral("Stream"));
	// Stays unsaved, so its launch below shows that the button works from the draft and not from
	// config.
	addThroughDialog(makeFile(QStringLiteral("notes.txt")));

	button("Launch Apps")->click();

	const std::string folder = files.path().toStdString();
	ASSERT_EQ(fake.calls.size(), 2u);
	// The two entries take different routes: chat.exe is started as a process with its minimized
	// flag, while notes.txt is opened as a document.
	EXPECT_EQ(fake.calls[0].what, "start");
	EXPECT_EQ(fake.calls[0].fullPath, folder + "/chat.exe");
	EXPECT_TRUE(fake.calls[0].minimized);
	EXPECT_EQ(fake.calls[1].what, "open");
	EXPECT_EQ(fake.calls[1].fullPath, folder + "/notes.txt");
	EXPECT_EQ(config.currentLoadout, "Default") << "launching does not make the loadout current";
	EXPECT_TRUE(window->isVisible());
}

TEST_F(SettingsPrograms, LaunchAppsWithAnEmptySelectorUsesTheCurrentLoadout)
{
	// Names a loadout that does not exist. With nothing selected the button falls back to this
	// name, and the log line proves that the lookup took place.
	config.currentLoadout = "Stream";
	ASSERT_NE(open(), nullptr);

	button("Launch Apps")->click();

	EXPECT_TRUE(fake.calls.empty());
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{200, "Loadout 'Stream' not found"}}));
}

TEST_F(SettingsPrograms, QuitAppsEndsWhatLaunchAppsStarted)
{
	addLoadout("Default", {programFile("chat.exe"), programFile("bot.exe")});
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	// The ids are collected before quitting, so the terminated list can be compared with what had
	// really been started, order included.
	std::vector<platform::ProcessId> started;
	for (const FakeProcess &process : fake.processes)
		started.push_back(process.id);

	button("Quit Apps")->click();

	EXPECT_EQ(fake.terminated, started);
	EXPECT_TRUE(registry().launchedProcesses.empty());
	// Ending the processes must also close their handles; emptying the registry alone would leave
	// them open in the fake.
	EXPECT_EQ(fake.openHandleCount(), 0u);
	EXPECT_TRUE(window->isVisible());
}
