// The texts the windows show that are made outside them (an entry's failure reason, config.json's notice, the file
// dialog's filter) in the loaded locale, while the log keeps them in English.
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/eliding-label.hpp"
#include "ui/locale-texts.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include <obs.h>

#include <algorithm>

namespace {

// The settings window in a locale that translates one text of each kind: tests/ui/locale/fr-FR.ini.
class MadeTextsLocale : public SettingsWindow {
protected:
	void SetUp() override
	{
		SettingsWindow::SetUp();
		obs_module_t *module = libobsHost::moduleWithData(QStringLiteral(QUICKMUSTER_TRANSLATED_DATA_DIR));
		ASSERT_NE(module, nullptr);
		// The locale is set before the texts are loaded, because they are read for the locale
		// libobs has at that moment.
		obs_set_locale("fr-FR");
		loadLocaleTexts(module);
	}

	void TearDown() override
	{
		// The window goes before the texts it shows are freed. The locale is then put back because
		// libobs keeps running for later tests; the check covers a run where it never started.
		if (window)
			closeWindow();
		freeLocaleTexts();
		if (obs_initialized())
			obs_set_locale("en-US");
		SettingsWindow::TearDown();
	}

	// Matches a whole line, so a reason that was logged translated or with extra text does not
	// count.
	bool logged(const std::string &line) const
	{
		const std::vector<std::string> texts = log.texts();
		return std::find(texts.begin(), texts.end(), line) != texts.end();
	}

	QString summary() { return present(window->findChild<ElidingLabel *>())->text(); }
};

} // namespace

TEST_F(MadeTextsLocale, AFailureReasonShowsInTheLocaleInTheRowAndTheLaunchLineAndTheLogKeepsTheEnglish)
{
	// Error 2 has a text of its own, while 1234 has none and falls to the general pattern with the
	// number filled in.
	const struct {
		int error;
		const char *shown;
		const char *logged;
	} cases[] = {
		{2, "fichier introuvable", "file not found"},
		{1234, "erreur 1234", "error 1234"},
	};
	addLoadout("Stream", {programFile("chat.exe")});
	ASSERT_NE(open(), nullptr);
	for (const auto &test : cases) {
		SCOPED_TRACE(test.error);
		// The same window serves both cases, so the second click also has to replace the reason
		// left by the first: "fichier introuvable" gives way to "erreur 1234".
		fake.startError = test.error;
		log.lines.clear();
		button("Launch Apps")->click();

		// "Failed: " is expected in English beside a French reason, because this locale leaves
		// that key untranslated.
		EXPECT_EQ(rowStates(), QStringList{QStringLiteral("Failed: ") + QString::fromUtf8(test.shown)});
		EXPECT_EQ(summary(), QStringLiteral("Started 0, already running 0, failed 1 (chat.exe: ") +
					     QString::fromUtf8(test.shown) + ")");
		EXPECT_TRUE(logged(std::string("Reason for 'chat.exe': ") + test.logged))
			<< ::testing::PrintToString(log.texts());
		if (test.error == 2)
			saveScreenshot(window, QStringLiteral("settings-reason-fr-FR"));
	}
}

TEST_F(MadeTextsLocale, ANoticeOfConfigJsonShowsInTheLocaleAndTheLogKeepsTheEnglish)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	{
		// open() does not create missing folders. The inner scope closes the file, and so flushes
		// it, before loadConfig() reads it.
		QDir().mkpath(QFileInfo(file).path());
		QFile written(file);
		ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
		ASSERT_EQ(written.write("{ not json"), 10);
	}
	QFile::remove(file + ".bak");
	log.lines.clear();
	config.loadConfig();
	// The French texts are already loaded here, yet the stored notice stays English; it is
	// translated only when the window shows it.
	EXPECT_EQ(config.fileNotice, "config.json could not be read; it was kept as " + file.toStdString() +
					     ".bak. Saving writes a new config.json.");
	EXPECT_TRUE(logged("Configuration file '" + file.toStdString() + "' could not be read; kept a copy as '" +
			   file.toStdString() + ".bak'"))
		<< ::testing::PrintToString(log.texts());

	ASSERT_NE(open(), nullptr);
	const QString notice = QStringLiteral("config.json est illisible ; il a été gardé sous ") + file +
			       QStringLiteral(".bak. Enregistrer écrit un nouveau config.json.");
	// Looked up by the full sentence, so the path must have been placed inside the translated
	// text.
	QLabel *label = findNamed<QLabel>(window, notice);
	ASSERT_NE(label, nullptr);
	EXPECT_TRUE(label->isVisible());
	saveScreenshot(window, QStringLiteral("settings-notice-fr-FR"));
}

TEST_F(MadeTextsLocale, TheFileDialogsFilterShowsInTheLocaleWhereverAProgramIsPicked)
{
	addLoadout("Stream", {programFile("chat.exe")});
	ASSERT_NE(open(), nullptr);
	const QStringList filter{QStringLiteral("Tous les fichiers (*)")};
	// Shared by both places that open the picker. Rejecting chooses no file, so the loadout stays
	// as it was.
	const auto cancel = [&filter](QWidget *modal) {
		auto *dialog = qobject_cast<QFileDialog *>(modal);
		ASSERT_NE(dialog, nullptr) << "not a file dialog";
		EXPECT_EQ(dialog->nameFilters(), filter);
		dialog->reject();
	};
	{
		// Set up before the click, which does not return until the dialog has been closed.
		ModalAnswer picker(QStringLiteral("Select Program"), cancel);
		button("Add program")->click();
		EXPECT_TRUE(picker.answered());
	}
	// The edit button works on the selected row, so one has to be chosen first.
	list()->setCurrentRow(0);
	// The answers nest: this one runs while "Edit Program" is open and prepares a second one for
	// the picker behind "Browse...". Closing the outer dialog at the end lets the click below
	// return.
	ModalAnswer dialog(QStringLiteral("Edit Program"), [&cancel](QWidget *modal) {
		ModalAnswer picker(QStringLiteral("Select Program"), cancel);
		findNamed<QPushButton>(modal, QStringLiteral("Browse..."))->click();
		EXPECT_TRUE(picker.answered());
		modal->close();
	});
	button("Edit program")->click();
	EXPECT_TRUE(dialog.answered());
}
