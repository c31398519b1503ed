#include "libobs-host.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/locale-texts.hpp"

#include <QAbstractButton>
#include <QLabel>

#include <obs.h>

namespace {

// The settings window with one loadout and one program, in whatever locale the test loaded.
class LocaleTexts : public SettingsWindow {
protected:
	void TearDown() override
	{
		if (window)
			closeWindow();
		freeLocaleTexts();
		if (obs_initialized())
			obs_set_locale("en-US");
		SettingsWindow::TearDown();
	}

	// Every text the window shows or names to a screen reader: titles, labels, buttons, accessible names, tool
	// tips.
	QStringList shownTexts()
	{
		addLoadout("Default", {programFile(QStringLiteral("chat-bot.sh"))});
		if (!open())
			return {};
		QStringList texts{window->windowTitle()};
		for (QWidget *widget : window->findChildren<QWidget *>()) {
			if (auto *button = qobject_cast<QAbstractButton *>(widget))
				texts << button->text();
			if (auto *label = qobject_cast<QLabel *>(widget))
				texts << label->text();
			texts << widget->accessibleName() << widget->toolTip();
		}
		closeWindow();
		config.loadouts.clear();
		return texts;
	}
};

} // namespace

TEST_F(LocaleTexts, TheWindowShowsTheSameEnglishFromTheFileAsWithoutTheDataFolder)
{
	const QStringList builtIn = shownTexts();
	for (const char *text : {"Quickmuster Settings", "Enable Quickmuster", "Launch Apps", "Not running", "Save"})
		EXPECT_TRUE(builtIn.contains(QString::fromUtf8(text))) << text;

	// No data folder: libobs finds no en-US.ini, and every text falls back to the English in the code.
	obs_module_t *bare = libobsHost::moduleWithData(files.filePath(QStringLiteral("no-data")));
	ASSERT_NE(bare, nullptr);
	loadLocaleTexts(bare);
	EXPECT_EQ(localeText("Settings.Save", ""), QString());
	EXPECT_EQ(shownTexts(), builtIn);

	// The project's data folder: the texts come from en-US.ini, and they are the same.
	obs_module_t *installed = libobsHost::moduleWithData(QStringLiteral(QUICKMUSTER_DATA_DIR));
	ASSERT_NE(installed, nullptr);
	loadLocaleTexts(installed);
	EXPECT_EQ(localeText("Settings.Save", ""), QStringLiteral("Save"));
	EXPECT_EQ(shownTexts(), builtIn);
}

TEST_F(LocaleTexts, ATranslatedTextReplacesTheEnglishAndAnUntranslatedOneStaysEnglish)
{
	// A data folder with en-US.ini and a de-DE.ini of a few keys, read by libobs for OBS's locale.
	obs_module_t *module = libobsHost::moduleWithData(QStringLiteral(QUICKMUSTER_TRANSLATED_DATA_DIR));
	ASSERT_NE(module, nullptr);
	obs_set_locale("de-DE");
	loadLocaleTexts(module);
	addLoadout("Default", {programFile(QStringLiteral("chat-bot.sh"))});
	ASSERT_NE(open(), nullptr);

	EXPECT_EQ(window->windowTitle(), QStringLiteral("Quickmuster-Einstellungen"));
	EXPECT_NE(checkBox("Quickmuster aktivieren"), nullptr);
	for (QCheckBox *box : window->findChildren<QCheckBox *>())
		EXPECT_NE(box->text(), QStringLiteral("Enable Quickmuster"));
	EXPECT_EQ(button("Speichern")->text(), QStringLiteral("Speichern"));
	EXPECT_NE(findNamed<QLabel>(window, QStringLiteral("Version 2.1 von Morvane")), nullptr);
	EXPECT_EQ(rowStates(), QStringList{QStringLiteral("Läuft nicht")});
	// Keys the translation leaves out.
	EXPECT_EQ(button("Launch Apps")->text(), QStringLiteral("Launch Apps"));
	EXPECT_EQ(button("Close")->text(), QStringLiteral("Close"));
	EXPECT_NE(checkBox("Ask on launch"), nullptr);
	saveScreenshot(window, QStringLiteral("settings-window-de-DE"));
}
