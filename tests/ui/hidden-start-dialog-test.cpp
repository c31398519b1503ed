// "Start hidden" in the "Edit Program" dialog: offered where a start can ask for it (Windows), saved as the entry's
// key; elsewhere not offered, and an entry's key is kept as it was read.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include <QCheckBox>
#include <QLineEdit>

namespace {

const QString caption = QStringLiteral("Start hidden, without a console window");

class HiddenStartDialog : public SettingsWindow {};

} // namespace

TEST_F(HiddenStartDialog, WhereAStartCanBeHiddenTheDialogOffersItAndSaveWritesIt)
{
	fake.minimizedStarts = true;
	addLoadout("Default", {programFile("bot.exe")});
	ASSERT_NE(open(), nullptr);

	for (const bool hidden : {true, false}) {
		SCOPED_TRACE(hidden ? "ticked" : "unticked");
		editEntry(0, [hidden](QWidget *modal) {
			QCheckBox *box = findNamed<QCheckBox>(modal, caption);
			ASSERT_NE(box, nullptr);
			EXPECT_TRUE(box->isVisibleTo(modal));
			EXPECT_EQ(box->isChecked(), !hidden) << "the box shows the entry's flag";
			box->setChecked(hidden);
			if (hidden)
				saveScreenshot(modal, QStringLiteral("edit-program-hidden"));
		});
		saveAndReopen();
		EXPECT_EQ(config.loadouts[0].programs[0].hidden, hidden);
	}
}

TEST_F(HiddenStartDialog, WhereItMeansNothingItIsNotOfferedAndTheEntryKeepsItsKey)
{
	fake.minimizedStarts = false;
	ProgramEntry bot = programFile("bot.sh");
	bot.hidden = true;
	addLoadout("Default", {bot});
	ASSERT_NE(open(), nullptr);

	editEntry(0, [](QWidget *modal) {
		QStringList flags;
		for (QCheckBox *box : modal->findChildren<QCheckBox *>())
			flags << box->text();
		EXPECT_EQ(flags, (QStringList{"Start with the loadout", "Keep running at Quit Apps and autoclose"}));
		labelledBy<QLineEdit>(modal, QStringLiteral("Name:"))->setText(QStringLiteral("Bot"));
		saveScreenshot(modal, QStringLiteral("edit-program-linux"));
	});
	saveAndReopen();
	EXPECT_EQ(config.loadouts[0].programs[0].name, "Bot");
	EXPECT_TRUE(config.loadouts[0].programs[0].hidden);
}
