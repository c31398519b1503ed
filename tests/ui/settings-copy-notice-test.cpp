// A config.json whose entries could not all be read is kept as a copy at load; the settings window says so once, even
// when a save came before it was first opened.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>

TEST_F(SettingsWindow, ACopyKeptOfAPartlyReadConfigFileIsNamedOnceInTheWindow)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const QByteArray contents = R"({"currentLoadout": "Stream",
		"loadouts": [{"name": "Important", "programs": []}],
		"loadouts": [{"name": "Stream", "programs": [{"path": "/apps", "executable": "chat", "delay": "5"}]}]})";
	{
		QDir().mkpath(QFileInfo(file).path());
		QFile written(file);
		ASSERT_TRUE(written.open(QIODevice::WriteOnly | QIODevice::Truncate));
		ASSERT_EQ(written.write(contents), contents.size());
	}
	QFile::remove(file + ".bak");
	config.loadConfig();
	ASSERT_EQ(loadoutNames(), std::vector<std::string>{"Stream"});
	// As the launch prompt's Launch does before anyone opens the settings.
	ASSERT_TRUE(config.saveConfig());

	const QString notice =
		QStringLiteral("config.json had entries that could not be read; a copy was kept as ") + file + ".bak.";
	ASSERT_NE(open(), nullptr);
	QLabel *label = findNamed<QLabel>(window, notice);
	ASSERT_NE(label, nullptr);
	EXPECT_TRUE(label->isVisible());
	EXPECT_EQ(label->textFormat(), Qt::PlainText);
	saveScreenshot(window, QStringLiteral("settings-partly-read-config"));
	QFile copy(file + ".bak");
	ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
	EXPECT_EQ(copy.readAll(), contents) << "the copy still holds the loadout the save dropped";
	closeWindow();

	ASSERT_NE(open(), nullptr);
	auto *shownAgain = qobject_cast<QLabel *>(window->layout()->itemAt(0)->widget());
	ASSERT_NE(shownAgain, nullptr);
	EXPECT_TRUE(shownAgain->isHidden()) << "said once";
	EXPECT_TRUE(shownAgain->text().isEmpty());
	closeWindow();
}
