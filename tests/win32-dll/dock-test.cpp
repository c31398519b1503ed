/*
 * Loads the module's DLL into the test host and follows its dock from creation, through the Docks
 * menu, to its removal at unload. The configuration has to be written before the module loads,
 * because the selector and the rows checked here come from it. The dock must exist once initModule
 * returns and be deleted by the end of shutdownLibobs, while the main window stays open.
 */
#include "host-fixture.hpp"

#include <QAction>
#include <QComboBox>
#include <QListWidget>

TEST_F(DllHostTest, LoadingAddsTheDockWhichTheDocksMenuShowsAndUnloadTakesAway)
{
	writeConfig(R"({"currentLoadout": "Stream", "loadouts": [
    {"name": "Default", "programs": []},
    {"name": "Stream", "programs": [
        {"executable": "chat.exe", "path": "C:/Tools/Chat"},
        {"executable": "overlay.exe", "path": "D:/Stream Tools"}
    ]}
]})");
	startLibobs({});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	ASSERT_TRUE(initModule(module));
	ASSERT_EQ(frontEnd->addedDocks.size(), 1u) << "added while the module loads, before OBS restores its layout";

	finishLoading();
	// Still one: the event that ends loading must not add a second dock.
	ASSERT_EQ(frontEnd->addedDocks.size(), 1u);
	QDockWidget *dock = frontEnd->addedDocks.front();
	ASSERT_NE(dock, nullptr);
	EXPECT_EQ(dock->objectName(), QStringLiteral("quickmuster")) << "added by OBS 30's call, under its id";
	EXPECT_EQ(dock->windowTitle(), QStringLiteral("Quickmuster"));
	EXPECT_EQ(dock->parentWidget(), frontEnd->mainWindow());
	ASSERT_NE(dock->widget(), nullptr);
	EXPECT_EQ(dock->widget()->objectName(), QStringLiteral("quickmusterDock"));
	EXPECT_FALSE(dock->isVisible()) << "a dock is shown from the Docks menu";
	const QList<QAction *> entries = frontEnd->docksMenu()->actions();
	ASSERT_EQ(entries.size(), 1);
	EXPECT_EQ(entries.front()->text(), QStringLiteral("Quickmuster"));

	entries.front()->trigger();
	EXPECT_TRUE(dock->isVisible());
	QComboBox *selector = dock->findChild<QComboBox *>();
	ASSERT_NE(selector, nullptr);
	// "Stream" is the second loadout, so this text comes from currentLoadout and not from the
	// first row of the list.
	EXPECT_EQ(selector->currentText(), QStringLiteral("Stream"));
	QListWidget *programs = dock->findChild<QListWidget *>();
	ASSERT_NE(programs, nullptr);
	QStringList rows;
	for (int i = 0; i < programs->count(); i++)
		rows << programs->item(i)->text();
	// Neither folder exists in the prefix.
	EXPECT_EQ(rows, (QStringList{QStringLiteral("chat.exe — File missing"),
				     QStringLiteral("overlay.exe — File missing")}));
	// Gives the window time to be painted before the picture is taken.
	processEventsFor(1000);
	screenshot(dock, QStringLiteral("dock"));

	// Its code leaves with the module: the dock must be gone before, while the host's window lives on.
	shutdownLibobs();
	// The list keeps its entry, but the QPointer in it turns null once the widget is deleted.
	EXPECT_EQ(frontEnd->addedDocks.front(), nullptr);
	EXPECT_TRUE(frontEnd->docksMenu()->actions().isEmpty());
	EXPECT_TRUE(frontEnd->mainWindow()->isVisible());
}
