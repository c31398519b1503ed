/*
 * Checks the settings window against a configuration held in memory: its layout, flags, selector
 * and rows, the credit link and its life as a single window. Most tests fill config, call open()
 * to build the window from it and then compare the widgets with the model. The window reads the
 * model when it is built and does not follow it later, so loops that try several configurations
 * close the window and open a new one in each round. Ticks and selections stay in the window, and
 * the tests check that neither opening it nor selecting a loadout alters the model or writes the
 * file.
 */
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/module-constants.hpp"
#include "plugin/settings-menu.hpp"
#include "ui/settings-window-pointer.hpp"

#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSpacerItem>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// What the window's main layout holds at one position: a widget, a fixed spacing, or a row of widgets.
struct Position {
	// No names means a spacing, one name a widget, several a row. An empty string stands for a
	// widget without a name: alone it is the summary, inside a row it is the selector.
	std::vector<const char *> names; // a widget, or the widgets of a row, by accessible name or text
	// In pixels; zero marks a position that holds a widget or a row.
	int spacing = 0;
};

// Takes the link the label asks the desktop to open, instead of starting a browser.
class UrlCatcher : public QObject {
	Q_OBJECT

public:
	// Each address in the order it was asked for, so opening one twice would show as two entries.
	QList<QUrl> urls;

public slots:
	// QDesktopServices calls this slot by its name, given as the string "open". Renaming it, or
	// changing its QUrl parameter, would still compile but the link would no longer arrive here.
	void open(const QUrl &url) { urls << url; }
};

} // namespace

TEST_F(SettingsWindow, LaysOutTheWindowTopToBottomAsSpecified)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);

	EXPECT_EQ(window->windowTitle(), QStringLiteral("Quickmuster Settings"));
	EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
	EXPECT_TRUE(window->isWindow());
	// With no parent to delete it, the window depends on WA_DeleteOnClose to be freed.
	EXPECT_EQ(window->parentWidget(), nullptr);
	EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
	// Wider only where the style's fonts need more than 400 pixels for the rows (Qt 5's offscreen metrics do).
	EXPECT_EQ(window->size(), QSize(400, 550).expandedTo(window->minimumSizeHint()));
	// The size check above lets the minimum size hint enlarge both directions; this one allows
	// that for the width only.
	EXPECT_EQ(window->height(), 550);

	// In the order of the layout, top to bottom. Adding, removing or moving something in the
	// window's main layout needs the same change here.
	const Position positions[] = {
		{{"Enable Quickmuster"}},
		{{}, 10},
		{{"Loadout:"}},
		{{"", "Add loadout", "Remove loadout", "Loadout triggers"}},
		{{"Programs"}},
		{{"Add program", "Remove program"}},
		{{"Edit program", "Move program up", "Move program down"}},
		{{}, 10},
		{{"Ask on launch", "Autoclose (only for .exe)"}},
		{{}, 10},
		{{"Launch Apps", "Quit Apps"}},
		{{""}},
		{{"Save", "Close"}},
		{{}, 10},
		{{"Version 2.1 by Morvane"}},
	};
	auto *layout = qobject_cast<QVBoxLayout *>(window->layout());
	ASSERT_NE(layout, nullptr);
	// Above them all the notice of a config.json that could not be read, hidden while there is none.
	ASSERT_EQ(layout->count(), 1 + int(std::size(positions)));
	auto *notice = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
	ASSERT_NE(notice, nullptr);
	EXPECT_TRUE(notice->isHidden());
	for (int index = 1; index < layout->count(); index++) {
		SCOPED_TRACE(index);
		// The notice takes layout item 0, so the table is one behind: item 4 is positions[3], the
		// row with the selector.
		const Position &position = positions[index - 1];
		QLayoutItem *item = layout->itemAt(index);
		EXPECT_EQ(layout->stretch(index), 0);
		// Spacings have to be sorted out first, as their names are empty and the branches below
		// read names[0].
		if (position.spacing) {
			ASSERT_NE(item->spacerItem(), nullptr);
			EXPECT_EQ(item->spacerItem()->sizeHint().height(), position.spacing);
		} else if (position.names.size() == 1 && !*position.names[0]) {
			// The summary of the last launch or quit, hidden until there is one.
			auto *summary = qobject_cast<QLabel *>(item->widget());
			ASSERT_NE(summary, nullptr);
			EXPECT_TRUE(summary->isHidden());
		} else if (position.names.size() == 1) {
			// Looks the widget up by name in the whole window and compares pointers, so the very
			// widget with that name must stand here, not one that merely looks alike.
			QWidget *expected = findNamed<QWidget>(window, QString::fromUtf8(position.names[0]));
			EXPECT_EQ(item->widget(), expected);
		} else {
			auto *row = qobject_cast<QHBoxLayout *>(item->layout());
			ASSERT_NE(row, nullptr);
			// Has to stop the test on a mismatch, because the loop uses the column as an index
			// into names.
			ASSERT_EQ(row->count(), int(position.names.size()));
			for (int column = 0; column < row->count(); column++) {
				// The selector has no name of its own: the label above it names it.
				QWidget *expected =
					*position.names[column]
						? findNamed<QWidget>(window, QString::fromUtf8(position.names[column]))
						: selector();
				EXPECT_EQ(row->itemAt(column)->widget(), expected) << position.names[column];
				EXPECT_EQ(row->stretch(column), 0);
			}
		}
	}

	// Both Add buttons show the same caption; the longer name used for the lookup tells them
	// apart.
	EXPECT_EQ(button("Add loadout")->text(), QStringLiteral("Add"));
	// 60 and 80 pixels at the most, unless the text needs more.
	EXPECT_EQ(button("Add loadout")->maximumWidth(), qMax(60, button("Add loadout")->sizeHint().width()));
	EXPECT_EQ(button("Remove loadout")->text(), QStringLiteral("Remove"));
	// With a size hint of 92 the limit is 92, with a hint of 70 it stays at 80, so the caption is
	// not cut off.
	EXPECT_EQ(button("Remove loadout")->maximumWidth(), qMax(80, button("Remove loadout")->sizeHint().width()));
	EXPECT_EQ(button("Add program")->text(), QStringLiteral("Add"));
	EXPECT_EQ(button("Remove program")->text(), QStringLiteral("Remove"));
	EXPECT_FALSE(selector()->isEditable());

	auto *credit = findNamed<QLabel>(window, QStringLiteral("Version 2.1 by Morvane"));
	ASSERT_NE(credit, nullptr);
	EXPECT_EQ(credit->text().toStdString(), "<a href=\"" + projectUrl + "\">Version 2.1 by Morvane</a>");
	// Makes the label pass a clicked link to QDesktopServices by itself; the next test relies on
	// that to catch it.
	EXPECT_TRUE(credit->openExternalLinks());
	EXPECT_EQ(credit->cursor().shape(), Qt::PointingHandCursor);
	// With AutoText the label detects the anchor markup and shows it as rich text, so the tags are
	// not visible.
	EXPECT_EQ(credit->textFormat(), Qt::AutoText);
	EXPECT_TRUE(credit->toolTip().isEmpty());
}

TEST_F(SettingsWindow, TheCreditLinkOpensTheProjectAddressInTheBrowser)
{
	UrlCatcher catcher;
	const QUrl project(QString::fromStdString(projectUrl));
	ASSERT_TRUE(project.isValid());
	// Addresses of this scheme now go to the catcher instead of the browser. The handler holds for
	// the whole process, not just for this window.
	QDesktopServices::setUrlHandler(project.scheme(), &catcher, "open");
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	auto *credit = findNamed<QLabel>(window, QStringLiteral("Version 2.1 by Morvane"));
	ASSERT_NE(credit, nullptr);

	// As far from the left edge as "Ver" is wide, which lands inside the first word of the link.
	// The middle of the label could miss the text where the label is wider than its text.
	const QPoint onText(credit->fontMetrics().horizontalAdvance(QStringLiteral("Ver")), credit->height() / 2);
	QTest::mouseClick(credit, Qt::LeftButton, Qt::NoModifier, onText);
	// The catcher is a local object and the handler is shared by the process, so it is taken out
	// as soon as the click is done.
	QDesktopServices::unsetUrlHandler(project.scheme());

	// Equal lists mean the address was opened exactly once and nothing else was.
	EXPECT_EQ(catcher.urls, QList<QUrl>{project});
}

TEST_F(SettingsWindow, ShowsTheFlagsOfTheConfiguration)
{
	// The columns are enabled, askToLaunch and autoclose. Each flag occurs both on and off, so a
	// check box stuck in one state fails in some round.
	const bool flagSets[][3] = {
		{true, false, true}, {false, true, false}, {true, true, true}, {false, false, false}};
	for (const auto &flags : flagSets) {
		SCOPED_TRACE(testing::Message() << flags[0] << flags[1] << flags[2]);
		config.enabled = flags[0];
		config.askToLaunch = flags[1];
		config.autoclose = flags[2];
		ASSERT_NE(open(), nullptr);
		EXPECT_EQ(checkBox("Enable Quickmuster")->isChecked(), flags[0]);
		EXPECT_EQ(checkBox("Ask on launch")->isChecked(), flags[1]);
		EXPECT_EQ(checkBox("Autoclose (only for .exe)")->isChecked(), flags[2]);
		// An open window does not take up changes of the model, so the next set of flags needs a
		// new one.
		closeWindow();
		EXPECT_EQ(settingsWindow, nullptr);
	}
}

TEST_F(SettingsWindow, WithoutLoadoutsTheSelectorAndTheListStayEmpty)
{
	// Neither name can match a loadout, as there are none. The window must still open with its
	// buttons, and leave the name as it was.
	for (const std::string current : {"Stream", ""}) {
		config.currentLoadout = current;
		ASSERT_NE(open(), nullptr);
		EXPECT_EQ(selector()->count(), 0);
		EXPECT_EQ(list()->count(), 0);
		for (const char *name : {"Add loadout", "Remove loadout", "Add program", "Remove program",
					 "Launch Apps", "Quit Apps", "Save", "Close"})
			EXPECT_NE(button(name), nullptr);
		EXPECT_EQ(config.currentLoadout, current);
		closeWindow();
	}
}

TEST_F(SettingsWindow, SelectsTheCurrentLoadoutAndListsItsPrograms)
{
	// The selected and programs members are what the window shows; currentAfter is what the model
	// holds once the window is open.
	struct Case {
		const char *what;
		std::string currentLoadout;
		QString selected;
		QStringList programs;
		std::string currentAfter;
	};
	// Falling back to the first loadout is for display only. With "Gone" as the current name the
	// selector shows Default, while the model still says "Gone", and "stream" does not match
	// "Stream".
	const Case cases[] = {
		{"the current one", "Stream", "Stream", {"chat.exe", "overlay.txt"}, "Stream"},
		{"empty: the first, shown", "", "Default", {"first.exe"}, ""},
		{"missing: the first, name kept", "Gone", "Default", {"first.exe"}, "Gone"},
		{"case matters", "stream", "Default", {"first.exe"}, "stream"},
	};
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		// addLoadout adds to the list, so without the reset the second case would see four
		// loadouts.
		config = Config();
		addLoadout("Default", {programFile("first.exe")});
		addLoadout("Stream", {programFile("chat.exe"), programFile("overlay.txt")});
		config.currentLoadout = test.currentLoadout;
		ASSERT_NE(open(), nullptr);
		EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"}));
		EXPECT_EQ(selector()->currentText(), test.selected);
		EXPECT_EQ(rowNames(), test.programs);
		EXPECT_EQ(config.currentLoadout, test.currentAfter);
		closeWindow();
	}
	EXPECT_FALSE(QFile::exists(file)) << "opening the window changes nothing";
}

TEST_F(SettingsWindow, RowsFollowTheSelectorAndKeepTicksNotSavedOfTheLoadoutLeft)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default", {programFile("a.exe", true), programFile("b.exe"), programFile("c.txt")});
	addLoadout("Stream", {programFile("chat.exe")});
	addLoadout("Empty");
	config.currentLoadout = "Default";
	// A full copy, so the comparison at the end covers the whole model and not just the two ticks.
	const Config before = config;
	ASSERT_NE(open(), nullptr);
	list()->resize(380, 300);

	EXPECT_EQ(rowNames(), (QStringList{"a.exe", "b.exe", "c.txt"}));
	for (int index = 0; index < list()->count(); index++)
		EXPECT_EQ(list()->visualItemRect(list()->item(index)).height(), 30);
	// One tick is taken away and one is set, so both directions have to survive the change of
	// loadout; the third row stays untouched as a control.
	rows().at(0)->minimizedCheckBox->setChecked(false);
	rows().at(1)->minimizedCheckBox->setChecked(true);

	selector()->setCurrentText(QStringLiteral("Stream"));
	EXPECT_EQ(rowNames(), QStringList{"chat.exe"});
	selector()->setCurrentText(QStringLiteral("Empty"));
	EXPECT_EQ(list()->count(), 0);
	selector()->setCurrentText(QStringLiteral("Default"));

	// Stops here if the rows did not come back, before they are accessed by index.
	ASSERT_EQ(rows().size(), 3u);
	EXPECT_FALSE(rows().at(0)->minimizedCheckBox->isChecked()) << "the unsaved ticks are still there";
	EXPECT_TRUE(rows().at(1)->minimizedCheckBox->isChecked());
	EXPECT_FALSE(rows().at(2)->minimizedCheckBox->isChecked());
	EXPECT_TRUE(config == before) << "selecting changes nothing in the model";
	EXPECT_FALSE(QFile::exists(file)) << "selecting writes nothing";
}

TEST_F(SettingsWindow, RowTextIsFolderSlashFileEvenWhenTheFolderEndsInASlash)
{
	addLoadout("Default", {{"/opt/tools/", "tool.exe", false}, {"/srv/bot", "bot.exe", true}});
	ASSERT_NE(open(), nullptr);

	ASSERT_EQ(rows().size(), 2u);
	// Folder, slash and file are joined without tidying: "/opt/tools/" plus "/" plus "tool.exe"
	// keeps its double slash.
	EXPECT_EQ(rows().at(0)->filePath, QStringLiteral("/opt/tools//tool.exe"));
	EXPECT_EQ(rows().at(1)->filePath, QStringLiteral("/srv/bot/bot.exe"));
	EXPECT_EQ(rowNames(), (QStringList{"tool.exe", "bot.exe"}));
	// The label shows just the file name, and its tool tip gives the full path in the same
	// untidied form.
	EXPECT_EQ(shownToolTip(findNamed<QLabel>(rows().at(0), QStringLiteral("tool.exe"))),
		  QStringLiteral("/opt/tools//tool.exe"));
	EXPECT_TRUE(rows().at(1)->minimizedCheckBox->isChecked());
}

TEST_F(SettingsWindow, TwoLoadoutsOfOneNameEachListTheirOwnPrograms)
{
	addLoadout("Twin", {programFile("first.exe")});
	addLoadout("Twin", {programFile("second.exe")});
	ASSERT_NE(open(), nullptr);

	EXPECT_EQ(selectorItems(), (QStringList{"Twin", "Twin"}));
	EXPECT_EQ(rowNames(), QStringList{"first.exe"});
	// Chosen by index because setCurrentText would find the first "Twin" both times. The rows must
	// likewise follow the index and not the name.
	selector()->setCurrentIndex(1);
	EXPECT_EQ(rowNames(), QStringList{"second.exe"});
	selector()->setCurrentIndex(0);
	EXPECT_EQ(rowNames(), QStringList{"first.exe"});
}

TEST_F(SettingsWindow, TheMenuActionKeepsOneWindowAndBuildsAFreshOneAfterClosing)
{
	addLoadout("Default", {programFile("first.exe")});
	ASSERT_NE(open(), nullptr);
	// A QPointer turns null when its object is deleted, which lets the test check the deletion
	// later without touching freed memory.
	QPointer<SettingsWidget> first = window;
	// Added while the window is open, so the number of entries in the selector tells the old
	// window from a newly built one.
	addLoadout("Stream");
	// The window is behind another one, or hidden, when the menu entry is used again.
	QWidget other;
	other.show();
	other.activateWindow();
	// Activation may arrive only after some events, so it is waited for. If the other window never
	// became active, the check that the settings window comes back to the front would prove
	// nothing.
	ASSERT_TRUE(QTest::qWaitFor([&other] { return QApplication::activeWindow() == &other; }, 2000));

	openSettingsWindow();
	EXPECT_EQ(settingsWindow, first.data());
	EXPECT_TRUE(QTest::qWaitFor([&first] { return QApplication::activeWindow() == first.data(); }, 2000));
	first->hide();
	openSettingsWindow();
	EXPECT_EQ(settingsWindow, first.data());
	EXPECT_TRUE(first->isVisible());
	EXPECT_EQ(selectorItems(), QStringList{"Default"}) << "the open window does not follow the model";
	// Top-level widgets include hidden ones, so a second settings window that was created but not
	// shown would be counted too.
	const QWidgetList windows = QApplication::topLevelWidgets();
	EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
				[](QWidget *widget) { return qobject_cast<SettingsWidget *>(widget) != nullptr; }),
		  1);

	window = first;
	closeWindow();
	EXPECT_TRUE(first.isNull()) << "closing deletes the window";
	EXPECT_EQ(settingsWindow, nullptr);

	ASSERT_NE(open(), nullptr);
	EXPECT_NE(window, nullptr);
	// The second loadout shows that this window was built anew from the model. Comparing addresses
	// would not, since the freed memory may be used again.
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"}));
}

TEST_F(SettingsWindow, PicturesALoadoutOfThreeProgramsWithOneTicked)
{
	addLoadout("Default");
	addLoadout("Stream",
		   {programFile("chat-bot.exe"), programFile("overlay.exe", true), programFile("sound-board.exe")});
	config.currentLoadout = "Stream";
	config.enabled = true;
	ASSERT_NE(open(), nullptr);
	// Lets pending layout and paint events run, so the picture shows the finished window.
	QApplication::processEvents();
	saveScreenshot(window, QStringLiteral("settings-window"));
}

#include "settings-window-test.moc"
