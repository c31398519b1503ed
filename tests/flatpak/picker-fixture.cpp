/*
 * Drives the two places where a program is picked, the settings window and the entry dialog, by
 * clicking their real buttons and answering the modal windows that follow. Each pick returns the
 * messages shown and the path stored, which stays empty if nothing new was taken. SetUp puts one
 * empty loadout into the shared Config before a test and TearDown clears it, so both pickers
 * depend on that order. A helper also makes a program under the document portal's path, for
 * TearDown to remove.
 */
#include "picker-fixture.hpp"

#include "config/config.hpp"
#include "ui/program-entry-dialog.hpp"
#include "ui/program-list-item.hpp"
#include "ui/settings-widget.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

const char *const loadoutName = "Stream";

// Types the path into Qt's own open-file dialog and opens it.
void answerFileDialog(QWidget *window, const QString &path)
{
	auto *dialog = qobject_cast<QFileDialog *>(window);
	ASSERT_NE(dialog, nullptr) << "not a file dialog";
	// These object names belong to the inside of Qt's own dialog, so a platform's native dialog
	// would not offer them.
	auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
	ASSERT_NE(name, nullptr);
	name->setText(path);
	auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
	ASSERT_NE(buttons, nullptr);
	buttons->button(QDialogButtonBox::Open)->click();
}

// Runs act, which opens modal windows, and answers each as it shows: the file dialog with the path, a message box by
// noting its text as it reads, photographing it (in QUICKMUSTER_SCREENSHOT_DIR) and closing it. Whatever is still open
// after 10 s fails the case and is closed.
QStringList answering(const QString &path, const QString &screenshot, const std::function<void()> &act)
{
	QStringList messages;
	// A QPointer turns null when its window is destroyed, so a later window at the same address is
	// not taken for the one already answered.
	QPointer<QWidget> last;
	QTimer poll;
	QElapsedTimer elapsed;
	elapsed.start();
	QObject::connect(&poll, &QTimer::timeout, [&] {
		QWidget *window = QApplication::activeModalWidget();
		if (!window || window == last)
			return;
		if (elapsed.elapsed() > 10000) {
			ADD_FAILURE() << "a window stayed open: " << window->windowTitle().toStdString();
			window->close();
			return;
		}
		last = window;
		if (auto *box = qobject_cast<QMessageBox *>(window)) {
			// The box's text may hold markup and escaped characters; passing it through a document
			// gives the words as a user reads them.
			QTextDocument shown;
			shown.setHtml(box->text());
			messages << shown.toPlainText();
			const QString folder = qEnvironmentVariable("QUICKMUSTER_SCREENSHOT_DIR", QDir::tempPath());
			// The name is the same for the whole act, so a second message box would overwrite the
			// first one's picture.
			const QString file = folder + QStringLiteral("/") + screenshot + QStringLiteral(".png");
			EXPECT_TRUE(QDir().mkpath(folder) && box->grab().save(file)) << file.toStdString();
			box->accept();
			return;
		}
		answerFileDialog(window, path);
	});
	// Has to start before act, which blocks in the modal window's own event loop; the timer fires
	// inside that loop.
	poll.start(20);
	act();
	return messages;
}

} // namespace

void PickerTest::SetUp()
{
	// The variable's value is the reason shown for the skip. Skipping here keeps the test's body
	// from running, but TearDown still runs.
	if (const char *why = std::getenv("QUICKMUSTER_NO_SANDBOX"))
		GTEST_SKIP() << why;
	Config::instance().loadouts = {{loadoutName, {}}};
	Config::instance().currentLoadout = loadoutName;
}

void PickerTest::TearDown()
{
	Config::instance().loadouts.clear();
	if (!madeFolder.empty())
		std::filesystem::remove_all(madeFolder);
}

// Joins suite, test and picker, so that pictures from different tests or pickers do not overwrite
// each other. Needs a running test, as there is no test info outside one.
QString PickerTest::screenshotName(const char *picker) const
{
	const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
	return QString::fromUtf8(test->test_suite_name()) + QStringLiteral("-") + QString::fromUtf8(test->name()) +
	       QStringLiteral("-") + QString::fromUtf8(picker);
}

PickerTest::Picked PickerTest::addInSettingsWindow(const QString &path)
{
	SettingsWidget window;
	window.show();
	QPushButton *add = nullptr;
	for (QPushButton *button : window.findChildren<QPushButton *>())
		if (button->accessibleName() == QStringLiteral("Add program"))
			add = button;
	// EXPECT and a return stand in for ASSERT, which cannot be used in a function that returns a
	// value.
	EXPECT_NE(add, nullptr) << "no Add button";
	if (!add)
		return {};
	const auto rowsNow = [&window] { return window.findChildren<ProgramListItem *>(); };
	const int before = rowsNow().size();
	Picked picked;
	picked.messages = answering(path, screenshotName("add"), [add] { add->click(); });
	// The rows are looked up again, and one more than before means the pick was taken; the new row
	// is expected last. A refused pick leaves stored empty.
	const auto rows = rowsNow();
	if (rows.size() > before)
		picked.stored = rows.back()->filePath.toStdString();
	EXPECT_LE(rows.size(), before + 1);
	window.closeWithoutAsking();
	return picked;
}

PickerTest::Picked PickerTest::browseInEntryDialog(const QString &path)
{
	const std::string kept = scratch.install("/usr/bin/sleep", scratch.folder("kept"), "kept-bot");
	// Splits at the last slash into folder and file name, which the comparison with kept joins
	// again below.
	const ProgramEntry entry(kept.substr(0, kept.rfind('/')), "kept-bot");
	ProgramEntryDialog dialog(entry, nullptr);
	dialog.show();
	QPushButton *browse = nullptr;
	for (QPushButton *button : dialog.findChildren<QPushButton *>())
		if (button->text() == QStringLiteral("Browse..."))
			browse = button;
	EXPECT_NE(browse, nullptr) << "no Browse button";
	if (!browse)
		return {};
	Picked picked;
	picked.messages = answering(path, screenshotName("browse"), [browse] { browse->click(); });
	auto *buttons = dialog.findChild<QDialogButtonBox *>();
	EXPECT_NE(buttons, nullptr);
	if (!buttons)
		return picked;
	// Accepts the dialog after a refused pick too, to show that the entry it started with is still
	// valid and unchanged.
	buttons->button(QDialogButtonBox::Ok)->click();
	EXPECT_EQ(dialog.result(), QDialog::Accepted);
	const std::string now = dialog.entry().path + "/" + dialog.entry().executable;
	if (now != kept)
		picked.stored = now;
	return picked;
}

std::string PickerTest::documentPortalPath()
{
	const std::string portal = "/run/user/" + std::to_string(getuid()) + "/doc";
	const std::string document = portal + "/4a5b6c7d";
	std::filesystem::create_directories(document);
	// Records the document's own folder and not the portal's above it, so TearDown leaves anything
	// else there alone.
	if (madeFolder.empty())
		madeFolder = document;
	// Overwriting lets one test call this more than once.
	std::filesystem::copy_file("/usr/bin/sleep", document + "/lent-bot",
				   std::filesystem::copy_options::overwrite_existing);
	return document + "/lent-bot";
}
