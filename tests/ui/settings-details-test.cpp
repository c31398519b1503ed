// What a streamer meets in passing: delays kept as written, the program field named, the name's hint following the
// file, a row menu that offers what can be done, a triggers dialog that names its loadout, and a window that reopens as
// it was left.
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "launch/output-log.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

class SettingsDetails : public SettingsWindow {
protected:
	// Opens the row's menu as a right click does; gives whether each of its actions is offered, by text, and picks
	// the one named (none when empty).
	std::map<QString, bool> rowMenu(int row, const QString &pick = QString())
	{
		std::map<QString, bool> offered;
		// Queued before the menu opens, because the signal below returns only after the menu has
		// closed; the timer fires inside the menu's own event loop. That is also why the lambda
		// may hold references to this method's locals.
		QTimer::singleShot(0, [&] {
			auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
			ASSERT_NE(menu, nullptr) << "no menu opened";
			QAction *chosen = nullptr;
			for (QAction *action : menu->actions()) {
				offered[action->text()] = action->isEnabled();
				if (action->text() == pick)
					chosen = action;
			}
			// With nothing to pick the menu must still be closed, or the call that opened it would
			// not return.
			if (!chosen) {
				menu->close();
				return;
			}
			// The Return key triggers the active action and ends the menu, as it does for a
			// keyboard user.
			menu->setActiveAction(chosen);
			QTest::keyClick(menu, Qt::Key_Return);
		});
		// The position is the middle of the row in the list's own coordinates, which tells the
		// window which entry is meant.
		emit list()->customContextMenuRequested(list()->visualItemRect(list()->item(row)).center());
		return offered;
	}

	static void pressOk(QWidget *dialog)
	{
		dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
	}
};

} // namespace

TEST_F(SettingsDetails, TheEditDialogKeepsAHandWrittenDelayAndNamesItsFields)
{
	struct Case {
		double written;
		double typed; // 0: the field is left alone
		double saved;
	};
	// The first three delays must survive a dialog that is confirmed without touching them. A
	// field rounding to two decimals, as QDoubleSpinBox does by default, would turn 0.004 into 0.
	// The last case types over 2 and must save 0.125.
	const Case cases[] = {{0.125, 0, 0.125}, {0.004, 0, 0.004}, {0.0001, 0, 0.0001}, {2, 0.125, 0.125}};
	const QString other = makeFile(QStringLiteral("overlay.sh"));
	for (const Case &test : cases) {
		SCOPED_TRACE(test.written);
		// Starts each case from an empty config, so that loadouts[0] is the one added here and not
		// one left by the case before.
		config = Config();
		ProgramEntry entry = programFile("bot.sh");
		entry.delay = test.written;
		addLoadout("Default", {entry});
		ASSERT_NE(open(), nullptr);
		list()->setCurrentRow(0);
		// Created before the click, which returns only once the dialog has closed.
		ModalAnswer dialog(QStringLiteral("Edit Program"), [&test, &other](QWidget *modal) {
			QLineEdit *program = findNamed<QLineEdit>(modal, QStringLiteral("Program"));
			ASSERT_NE(program, nullptr) << "the program field has an accessible name";
			// The name field is taken by position, as the second line edit found in the dialog; a
			// new line edit ahead of it would shift this index.
			auto *name = modal->findChildren<QLineEdit *>().at(1);
			EXPECT_EQ(name->placeholderText(), QStringLiteral("bot.sh"));
			program->setText(other);
			EXPECT_EQ(name->placeholderText(), QStringLiteral("overlay.sh")) << "the hint follows the file";
			if (test.typed > 0)
				modal->findChild<QDoubleSpinBox *>()->setValue(test.typed);
			pressOk(modal);
		});
		button("Edit program")->click();
		// Without this a dialog that never opened would skip the checks inside the answer.
		ASSERT_TRUE(dialog.answered());
		saveAndReopen();
		EXPECT_EQ(config.loadouts[0].programs[0].delay, test.saved);
		EXPECT_EQ(config.loadouts[0].programs[0].executable, "overlay.sh");
		closeWindow();
	}
}

TEST_F(SettingsDetails, TheRowMenuOffersStopOnlyWhereThereIsSomethingToStopAndStartsAWaitingRowAtOnce)
{
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	addLoadout("Stream", {programFile("chat.exe"), late});
	ASSERT_NE(open(), nullptr);
	EXPECT_EQ(rowMenu(0), (std::map<QString, bool>{{"Start", true}, {"Stop", false}})) << "not running";

	rowMenu(0, QStringLiteral("Start"));
	fake.advance(10ms);
	EXPECT_EQ(rowMenu(0), (std::map<QString, bool>{{"Start", true}, {"Stop", true}})) << "running";

	button("Launch Apps")->click();
	ASSERT_TRUE(rowStates().at(1).startsWith(QStringLiteral("Waiting"))) << rowStates().at(1).toStdString();
	EXPECT_EQ(rowMenu(1), (std::map<QString, bool>{{"Start", true}, {"Stop", true}})) << "waiting";
	// The baseline is taken while the row waits for its 30 s delay. Start must add one call at
	// once, and the 31 s that pass afterwards must add none, which shows that the waiting start
	// was replaced and not doubled.
	const std::size_t calls = fake.calls.size();
	rowMenu(1, QStringLiteral("Start"));
	ASSERT_EQ(fake.calls.size(), calls + 1) << "started now, not after its delay";
	EXPECT_EQ(fake.calls.back().fullPath, config.loadouts[0].programs[1].path + "/late.exe");
	fake.advance(31s);
	EXPECT_EQ(fake.calls.size(), calls + 1) << "and not once more when the delay would have passed";
}

TEST_F(SettingsDetails, TheTriggersDialogNamesItsLoadout)
{
	addLoadout("Default");
	addLoadout("Stream");
	ASSERT_NE(open(), nullptr);
	// Selects "Stream", the second loadout, so a dialog that always named the first would fail.
	selector()->setCurrentIndex(1);
	ModalAnswer dialog(QStringLiteral("Loadout Triggers"), [](QWidget *modal) {
		EXPECT_NE(findNamed<QLabel>(modal, QStringLiteral("Launch the loadout \"Stream\" when:")), nullptr);
		modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
	});
	button("Loadout triggers")->click();
	EXPECT_TRUE(dialog.answered());
}

TEST_F(SettingsDetails, TheWindowReopensWithTheSizeAndPlaceItWasLeftWith)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	// Removed first, so that its absence at the end proves that closing and reopening the window
	// did not write it.
	QFile::remove(file);
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	window->resize(610, 720);
	window->move(40, 30);
	const QRect left = window->geometry();
	button("Close")->click();
	// Carries out the pending deletion now. The window must really be gone, or the second open
	// could show the old one with its size still in place.
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	ASSERT_TRUE(window.isNull());

	ASSERT_NE(open(), nullptr);
	EXPECT_EQ(window->size(), QSize(610, 720));
	EXPECT_EQ(window->geometry(), left);
	EXPECT_FALSE(QFile::exists(file)) << "config.json is not where the window's place is kept";
	closeWindow();
}

// OBS's themes give line edits their text colour by a style sheet, which Qt applies to the placeholder as well: the
// hint must still read as a hint, dimmer than a name typed in.
TEST_F(SettingsDetails, TheNameHintIsDimmerThanATypedNameUnderAThemesStyleSheet)
{
	// White on black makes the grey value of a pixel a direct measure of the text's brightness,
	// from 0 to 255.
	qApp->setStyleSheet(QStringLiteral("QLineEdit { color: #ffffff; background: #000000; }"));
	addLoadout("Default", {programFile("bot.sh")});
	ASSERT_NE(open(), nullptr);
	list()->setCurrentRow(0);
	int hint = 0;
	int typed = 0;
	ModalAnswer dialog(QStringLiteral("Edit Program"), [&](QWidget *modal) {
		auto *name = modal->findChildren<QLineEdit *>().at(1);
		// The brightest pixel of the field's text, on its black background.
		const auto brightest = [name] {
			const QImage image = name->grab().toImage();
			int most = 0;
			for (int y = 0; y < image.height(); y++)
				for (int x = 0; x < image.width(); x++)
					most = std::max(most, qGray(image.pixel(x, y)));
			return most;
		};
		hint = brightest();
		saveScreenshot(modal, QStringLiteral("edit-dialog-name-hint"));
		// Types the hint's own text, so the two measurements differ in colour and not in their
		// letters.
		name->setText(name->placeholderText());
		typed = brightest();
		pressOk(modal);
	});
	button("Edit program")->click();
	// Reset before the next assertion, which would otherwise leave the test with the style sheet
	// still on the whole application.
	qApp->setStyleSheet(QString());
	ASSERT_TRUE(dialog.answered());
	// With typed text at 255 the hint must stay below 195.
	EXPECT_LT(hint, typed - 60) << "the hint reads as a typed name";
}

TEST_F(SettingsDetails, TheRowMenuShowsAnEntrysOutputOnlyOnceItHasALog)
{
	keepOutputLogsIn((files.path() + QStringLiteral("/logs")).toStdString());
	ProgramEntry server = programFile("server.exe");
	server.arguments = "--port 8080";
	addLoadout("Stream", {programFile("chat.exe"), server});
	ASSERT_NE(open(), nullptr);
	// The maps are compared whole, so "Show output" must be missing from the menu here and not
	// merely disabled.
	const std::map<QString, bool> withoutLog = {{"Start", true}, {"Stop", false}};
	EXPECT_EQ(rowMenu(1), withoutLog) << "no log yet";

	const ProgramEntry &entry = config.loadouts[0].programs[1];
	// The log's path is derived from the loadout's name and the entry's path, executable and
	// arguments, so these must be the values of the row itself or the menu would not find the
	// file.
	const std::string logFile =
		prepareOutputLog(outputLogPath("Stream", entry.path, entry.executable, entry.arguments));
	ASSERT_FALSE(logFile.empty());
	QFile file(QString::fromStdString(logFile));
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	file.write("cannot bind port 8080\n");
	file.close();

	EXPECT_EQ(rowMenu(1), (std::map<QString, bool>{{"Start", true}, {"Stop", false}, {"Show output", true}}));
	EXPECT_EQ(rowMenu(0), withoutLog) << "the other entry has none";
	const std::size_t calls = fake.calls.size();
	rowMenu(1, QStringLiteral("Show output"));
	ASSERT_EQ(fake.calls.size(), calls + 1);
	// Opening the log goes through the fake platform, where it is recorded as an "open" call with
	// the log's path.
	EXPECT_EQ(fake.calls.back().what, "open");
	EXPECT_EQ(fake.calls.back().fullPath, logFile);
	// The folder setting outlives this test, so it is cleared again for the next ones.
	keepOutputLogsIn({});
}

TEST_F(SettingsDetails, TheEditDialogOffersArgumentsForProgramsOnlyAndKeepsADocumentsAsRead)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const QString document = makeFile(QStringLiteral("notes.pdf"));
	const QString program = makeFile(QStringLiteral("bot.exe"));
	// "offered" describes the field after any new file was picked. Where it is disabled, the
	// arguments already in the entry must be saved unchanged; where it is enabled, the typed ones
	// replace them.
	const struct {
		const char *what;
		QString file;
		QString pickedFile; // empty: the file is left as it is
		bool offered;
		std::string saved;
	} cases[] = {
		{"a document", document, QString(), false, "--page 3"},
		{"a program", program, QString(), true, "typed"},
		{"a program made a document", program, document, false, "--page 3"},
		{"a document made a program", document, program, true, "typed"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		config = Config();
		const QFileInfo info(test.file);
		ProgramEntry entry{info.absolutePath().toStdString(), info.fileName().toStdString(), false};
		entry.arguments = "--page 3";
		addLoadout("Default", {entry});
		ASSERT_NE(open(), nullptr);
		list()->setCurrentRow(0);
		ModalAnswer dialog(QStringLiteral("Edit Program"), [&test](QWidget *modal) {
			// The file is changed before the arguments field is looked at, since the field must
			// follow the new file while the dialog is open.
			if (!test.pickedFile.isEmpty())
				findNamed<QLineEdit>(modal, QStringLiteral("Program"))->setText(test.pickedFile);
			QLineEdit *arguments = labelledBy<QLineEdit>(modal, QStringLiteral("Arguments:"));
			ASSERT_NE(arguments, nullptr);
			EXPECT_EQ(arguments->isEnabled(), test.offered);
			if (arguments->isEnabled())
				arguments->setText(QStringLiteral("typed"));
			pressOk(modal);
		});
		button("Edit program")->click();
		ASSERT_TRUE(dialog.answered());
		saveAndReopen();
		EXPECT_EQ(config.loadouts[0].programs[0].arguments, test.saved);
		// Reads the file as well as the config in memory, to show that the arguments reached the
		// disk even where the dialog did not offer them.
		QFile saved(file);
		ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
		EXPECT_TRUE(
			saved.readAll().contains(QByteArray::fromStdString("\"arguments\": \"" + test.saved + "\"")));
		closeWindow();
	}
}
