/*
 * Checks the row widget that stands for one program in a list: first alone, for its texts and its
 * layout, then placed in a QListWidget, where the entry supplies the height and the accessible
 * texts and the row supplies what is seen. Widgets are found by their text or by their place in
 * the layout, so a changed wording or order shows up here. Geometry is read only after show(),
 * when the layout has been applied.
 */
#include "screenshot.hpp"
#include "widget-lookup.hpp"

#include "config/config.hpp"
#include "launch/program-state.hpp"
#include "ui/program-list-item.hpp"
#include "ui/program-state-text.hpp"

#include "qt-printers.hpp"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>

namespace {

// Both strings are UTF-8 and are converted with fromUtf8, which the non-ASCII case depends on.
struct RowCase {
	const char *filePath;
	bool minimized;
	const char *shownName;
};

} // namespace

TEST(ProgramListItem, ShowsTheFileNameWithTheWholeTextAsToolTipAndTheTick)
{
	// The paths cover a doubled slash, blanks with non-ASCII letters, and a name without a folder.
	// For "/media//run.sh" the label reads "run.sh" while the tool tip keeps both slashes.
	const RowCase cases[] = {
		{"/home/streamer/Tools/Chat/chat.exe", true, "chat.exe"},
		{"/media//run.sh", false, "run.sh"},
		{"/home/streamer/Sound Tools/Ünïcode böt.exe", false, "Ünïcode böt.exe"},
		{"notes.txt", true, "notes.txt"},
	};
	for (const RowCase &row : cases) {
		SCOPED_TRACE(row.filePath);
		QWidget parent;
		const QString filePath = QString::fromUtf8(row.filePath);
		ProgramListItem item(filePath, row.minimized, &parent);
		EXPECT_EQ(item.filePath, filePath);

		QLabel *name = findNamed<QLabel>(&item, QString::fromUtf8(row.shownName));
		ASSERT_NE(name, nullptr);
		EXPECT_EQ(shownToolTip(name), filePath);
		EXPECT_EQ(name->alignment(), Qt::AlignVCenter);

		EXPECT_EQ(item.minimizedCheckBox->isChecked(), row.minimized);
		// The box carries no text of its own, so its accessible name must say both what it ticks
		// and for which program.
		EXPECT_TRUE(item.minimizedCheckBox->text().isEmpty());
		EXPECT_EQ(item.minimizedCheckBox->accessibleName(),
			  QStringLiteral("Minimized: ") + QString::fromUtf8(row.shownName));
	}
}

TEST(ProgramListItem, LaysOutNameStateThenStretchThenLabelThenBox)
{
	QWidget parent;
	ProgramListItem item(QStringLiteral("/opt/bot/bot.exe"), false, &parent);
	auto *layout = qobject_cast<QHBoxLayout *>(item.layout());
	ASSERT_NE(layout, nullptr);
	EXPECT_EQ(layout->contentsMargins(), QMargins(5, 0, 5, 0));
	ASSERT_EQ(layout->count(), 5);

	auto *name = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
	ASSERT_NE(name, nullptr);
	EXPECT_EQ(name->text(), QStringLiteral("bot.exe"));
	// The entry's state beside its name.
	auto *state = qobject_cast<QLabel *>(layout->itemAt(1)->widget());
	ASSERT_NE(state, nullptr);
	EXPECT_EQ(state->textFormat(), Qt::PlainText);
	ASSERT_NE(layout->itemAt(2)->spacerItem(), nullptr);
	// A factor of 0 claims no share by ratio; the geometry checks below prove that the spacer
	// still takes the free width.
	EXPECT_EQ(layout->stretch(2), 0);
	auto *label = qobject_cast<QLabel *>(layout->itemAt(3)->widget());
	ASSERT_NE(label, nullptr);
	EXPECT_EQ(label->text(), QStringLiteral("| Minimized?"));
	EXPECT_EQ(label->alignment(), Qt::AlignVCenter);
	EXPECT_EQ(layout->itemAt(4)->widget(), item.minimizedCheckBox);

	// The stretch takes the free width: the name at the left end, the label and the box at the right end.
	item.resize(380, 30);
	item.show();
	EXPECT_LT(name->geometry().right() + 100, label->geometry().left());
	// QRect::right() is the last pixel inside: a row 380 wide ends at 379, and the right margin of
	// 5 puts the box's edge at 374.
	EXPECT_EQ(item.minimizedCheckBox->geometry().right(), 380 - 1 - 5);
}

TEST(ProgramListItem, PlacedRowsFillEntriesWithoutTextThirtyPixelsHigh)
{
	QListWidget list;
	placeProgramRow(&list, QStringLiteral("/opt/a/first.exe"), ProgramEntry{"/opt/a", "first.exe", true});
	placeProgramRow(&list, QStringLiteral("/opt/b/second.exe"), ProgramEntry{"/opt/b", "second.exe", false});
	list.resize(380, 300);
	list.show();

	ASSERT_EQ(list.count(), 2);
	const char *names[] = {"first.exe", "second.exe"};
	for (int index = 0; index < list.count(); index++) {
		QListWidgetItem *entry = list.item(index);
		// The row widget lies over the entry, so text on the entry would be painted beneath it;
		// the accessible text role carries the name instead.
		EXPECT_TRUE(entry->text().isEmpty());
		EXPECT_EQ(entry->data(Qt::AccessibleTextRole).toString(), QString::fromUtf8(names[index]));
		EXPECT_EQ(entry->type(), int(QListWidgetItem::Type));
		EXPECT_EQ(entry->sizeHint().height(), 30);
		EXPECT_EQ(list.visualItemRect(entry).height(), 30);
		auto *row = qobject_cast<ProgramListItem *>(list.itemWidget(entry));
		ASSERT_NE(row, nullptr);
		EXPECT_NE(findNamed<QLabel>(row, QString::fromUtf8(names[index])), nullptr);
		// The row spans the list, so its box sits at the right end of what the user sees.
		EXPECT_EQ(row->geometry().width(), list.viewport()->width());
		EXPECT_EQ(row->geometry().height(), 30);
	}
	// The tick comes from the third field of each ProgramEntry, true for the first and false for
	// the second.
	EXPECT_TRUE(qobject_cast<ProgramListItem *>(list.itemWidget(list.item(0)))->minimizedCheckBox->isChecked());
	EXPECT_FALSE(qobject_cast<ProgramListItem *>(list.itemWidget(list.item(1)))->minimizedCheckBox->isChecked());
}

// A state longer than the row has room for beside the name shows as much as fits, elided, with the whole text as its
// tool tip, instead of running past the row's right end; the name stays whole, and the list's entry, which screen
// readers see, tells the whole state.
TEST(ProgramListItem, ALongStateIsElidedWithTheWholeTextAsToolTip)
{
	const EntryStatus states[] = {
		{ProgramState::RunningNotOurs, "", 0, 0},
		{ProgramState::Failed, "exited at once with code 126 after the opener refused it", 0, 0},
		{ProgramState::Running, "", 42, 0},
	};
	// The flags stand in the order of the states: at 380 pixels the first two are cut and the
	// short third one fits, at 900 pixels all three fit.
	const struct {
		int width;
		bool elided[std::size(states)];
	} widths[] = {{380, {true, true, false}}, {900, {false, false, false}}};
	for (const auto &list : widths) {
		for (std::size_t index = 0; index < std::size(states); index++) {
			const QString text = programStateText(states[index]);
			SCOPED_TRACE(text.toStdString() + " in " + std::to_string(list.width) + " pixels");
			QListWidget programs;
			placeProgramRow(&programs, QStringLiteral("/opt/overlay/overlay.AppImage"),
					ProgramEntry{"/opt/overlay", "overlay.AppImage"});
			auto *row = qobject_cast<ProgramListItem *>(programs.itemWidget(programs.item(0)));
			ASSERT_NE(row, nullptr);
			// The status is set before the list gets its width, so the eliding has to follow a
			// later resize.
			row->showStatus(states[index]);
			programs.resize(list.width, 100);
			programs.show();

			QLabel *name = findNamed<QLabel>(row, QStringLiteral("overlay.AppImage"));
			// The label must be found by the whole state text even where it shows a shortened one.
			QLabel *state = findNamed<QLabel>(row, text);
			ASSERT_NE(name, nullptr);
			ASSERT_NE(state, nullptr);
			EXPECT_GE(name->width(), name->sizeHint().width());
			EXPECT_LE(state->geometry().right(), row->contentsRect().right());
			// A label narrower than its size hint is one that could not show everything. The tool
			// tip must be there in just those cases and empty in the others.
			EXPECT_EQ(state->width() < state->sizeHint().width(), list.elided[index]);
			EXPECT_EQ(shownToolTip(state), list.elided[index] ? text : QString());
			EXPECT_EQ(programs.item(0)->data(Qt::AccessibleDescriptionRole).toString(), text);
			if (index == 0)
				saveScreenshot(&programs,
					       QStringLiteral("program-row-long-state-") + QString::number(list.width));
		}
	}
}
