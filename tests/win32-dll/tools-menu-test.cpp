/*
 * Opens the settings window from the Tools menu on a stored configuration and checks what it shows
 * and what Save writes. The two JSON texts belong together: storedConfig goes in, and savedConfig
 * is the same content as the module writes it. Both tests begin with openSettingsWindow and then
 * work on the live Qt widgets, found by type or by their text. Calls that the window answers at
 * once, such as click, need no event loop in between.
 */
#include "host-fixture.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>

// Two loadouts in one compact line, the second current: the window must show the stored one, not the first.
static const QByteArray storedConfig =
	R"({"askToLaunch":false,"autoclose":true,"currentLoadout":"Stream","enabled":false,"loadouts":[)"
	R"({"name":"Default","programs":[{"executable":"first.exe","path":"C:/Tools"}]},)"
	R"({"name":"Stream","programs":[{"executable":"chat.exe","minimized":true,"path":"C:/Tools/Chat"},)"
	R"({"executable":"overlay.exe","path":"D:/Stream Tools"}]}]})";

// What a save of that configuration writes, on Linux as on Windows: Qt's indented JSON, keys in order, LF line ends.
static const QByteArray savedConfig = R"({
    "askToLaunch": false,
    "autoclose": true,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [
        {
            "name": "Default",
            "programs": [
                {
                    "executable": "first.exe",
                    "minimized": false,
                    "path": "C:/Tools"
                }
            ]
        },
        {
            "name": "Stream",
            "programs": [
                {
                    "executable": "chat.exe",
                    "minimized": true,
                    "path": "C:/Tools/Chat"
                },
                {
                    "executable": "overlay.exe",
                    "minimized": false,
                    "path": "D:/Stream Tools"
                }
            ]
        }
    ]
}
)";

// Adds the way to the open window and a lookup for its buttons; a null from either means the test
// cannot go on.
class DllHostSettings : public DllHostTest {
protected:
	// The module loaded on the stored configuration, its Tools entry pressed once; the window it opened.
	QWidget *openSettingsWindow()
	{
		// Has to come before the module loads, so that the stored loadouts are there when it reads
		// its configuration.
		writeConfig(storedConfig);
		startLibobs({});
		obs_module_t *module = openModule();
		// Stops at the first step that fails, so the menu entry is pressed only on a module that
		// has loaded.
		if (!module || !initModule(module) || !frontEnd->pressToolsEntry(QStringLiteral("Quickmuster")))
			return nullptr;
		const std::vector<QWidget *> windows = windowsTitled(QStringLiteral("Quickmuster Settings"));
		// Null for two windows as well as for none, so a double opening fails here already.
		return windows.size() == 1 ? windows.front() : nullptr;
	}

	// The first button whose text matches exactly, or null. A text with a mnemonic, such as
	// "&Save", would not match "Save".
	static QAbstractButton *button(QWidget *window, const QString &text)
	{
		for (QAbstractButton *candidate : window->findChildren<QAbstractButton *>()) {
			if (candidate->text() == text)
				return candidate;
		}
		return nullptr;
	}
};

TEST_F(DllHostSettings, ToolsEntryOpensTheSettingsWindowOnTheStoredLoadoutAndASecondPressNoOther)
{
	QWidget *window = openSettingsWindow();
	ASSERT_NE(window, nullptr);
	QStringList entries;
	for (QAction *action : frontEnd->toolsMenu()->actions())
		entries << action->text();
	EXPECT_EQ(entries, QStringList{QStringLiteral("Quickmuster")});
	EXPECT_EQ(loadLog(), std::vector<std::string>());

	EXPECT_EQ(window->size(), QSize(400, 550));
	QComboBox *selector = window->findChild<QComboBox *>();
	ASSERT_NE(selector, nullptr);
	EXPECT_EQ(selector->count(), 2);
	// "Stream" is the second of the two entries, so a selector left at its first entry would show
	// "Default" and fail.
	EXPECT_EQ(selector->currentText(), QStringLiteral("Stream"));
	QListWidget *programs = window->findChild<QListWidget *>();
	ASSERT_NE(programs, nullptr);
	QStringList rows;
	for (int i = 0; i < programs->count(); i++) {
		QWidget *row = programs->itemWidget(programs->item(i));
		ASSERT_NE(row, nullptr);
		QCheckBox *minimized = row->findChild<QCheckBox *>();
		ASSERT_NE(minimized, nullptr);
		// Builds one text for each row: chat.exe is stored with minimized true and gives "chat.exe
		// minimized", while overlay.exe has no such key and gives just "overlay.exe".
		rows << row->findChild<QLabel *>()->text() +
				(minimized->isChecked() ? QStringLiteral(" minimized") : QString());
	}
	EXPECT_EQ(rows, (QStringList{QStringLiteral("chat.exe minimized"), QStringLiteral("overlay.exe")}));
	processEventsFor(1000);
	screenshot(window, QStringLiteral("settings-window"));

	ASSERT_TRUE(frontEnd->pressToolsEntry(QStringLiteral("Quickmuster")));
	// Compares the pointer too: the second press must leave the same window, not replace it with a
	// new one.
	EXPECT_EQ(windowsTitled(QStringLiteral("Quickmuster Settings")), std::vector<QWidget *>{window});
	EXPECT_EQ(window->size(), QSize(400, 550));
	// Opening the window, even twice, must leave no backup file beside config.json.
	EXPECT_FALSE(QFile::exists(configFile() + QStringLiteral(".bak")));
}

TEST_F(DllHostSettings, SaveWritesConfigJsonUnderAppDataAsOnLinux)
{
	QWidget *window = openSettingsWindow();
	ASSERT_NE(window, nullptr);
	QAbstractButton *save = button(window, QStringLiteral("Save"));
	ASSERT_NE(save, nullptr);
	// click() runs the connected slots before it returns, so the file can be read right away.
	save->click();

	QFile file(configFile());
	ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << configFile().toStdString();
	// Compared byte for byte, and the file is opened without QIODevice::Text, so CRLF line ends
	// would show as a difference. The programs stored without a minimized key must come back with
	// an explicit false.
	EXPECT_EQ(file.readAll().toStdString(), savedConfig.toStdString());
	EXPECT_EQ(loadLog(), std::vector<std::string>());
	EXPECT_EQ(windowsTitled(QStringLiteral("Quickmuster Settings")).size(), 0u) << "Save closes the window";
	const QStringList left = QDir(moduleConfigFolder()).entryList(QDir::Files | QDir::Hidden);
	// Besides config.json only the window's size and place, which it keeps apart.
	EXPECT_EQ(left, (QStringList{QStringLiteral("config.json"), QStringLiteral("settings-window.geometry")}));
}
