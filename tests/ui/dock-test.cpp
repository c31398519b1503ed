// The dock as a streamer keeps it open while live: the current loadout, what each program is doing, Launch and Quit;
// hidden, it looks at nothing.
#include "screenshot.hpp"
#include "ui-fixture.hpp"
#include "widget-lookup.hpp"

#include "integration/dock-widget.hpp"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

namespace {

class Dock : public UiTest {
protected:
	QStringList rows(DockWidget &dock)
	{
		QStringList texts;
		auto *list = dock.findChild<QListWidget *>();
		for (int index = 0; list && index < list->count(); index++)
			texts << list->item(index)->text();
		return texts;
	}
};

} // namespace

TEST_F(Dock, ShowsTheCurrentLoadoutsProgramsWithTheirStatesAndLaunchesAndQuits)
{
	ProgramEntry off = programFile("off.exe");
	off.enabled = false;
	ProgramEntry late = programFile("late.exe");
	late.delay = 30;
	config.loadouts = {Loadout{"Other", {programFile("other.exe")}},
			   Loadout{"Stream", {programFile("chat.exe"), off, late, {"/nowhere", "gone.exe"}}}};
	config.currentLoadout = "Stream";
	fake.missingFiles = {"/nowhere/gone.exe"};
	fake.startError = 2;
	fake.failStartOf = "/nowhere/gone.exe";
	DockWidget dock;
	dock.resize(320, 300);
	dock.show();

	auto *selector = present(dock.findChild<QComboBox *>());
	EXPECT_EQ(selector->currentText(), QStringLiteral("Stream"));
	EXPECT_EQ(rows(dock), (QStringList{"chat.exe — Not running", "off.exe — Disabled", "late.exe — Not running",
					   "gone.exe — File missing"}));

	present(findNamed<QPushButton>(&dock, QStringLiteral("Launch")))->click();
	const QStringList launched = rows(dock);
	ASSERT_EQ(launched.size(), 4);
	EXPECT_EQ(launched[0], QStringLiteral("chat.exe — Running"));
	EXPECT_TRUE(launched[2].startsWith(QStringLiteral("late.exe — Waiting (starts in ")))
		<< launched[2].toStdString();
	saveScreenshot(&dock, QStringLiteral("dock"));

	present(findNamed<QPushButton>(&dock, QStringLiteral("Quit")))->click();
	EXPECT_NE(rows(dock)[0], QStringLiteral("chat.exe — Running"));
	EXPECT_EQ(fake.terminated.size(), 1u);

	selector->setCurrentIndex(0);
	emit selector->activated(0);
	EXPECT_EQ(config.currentLoadout, "Other") << "the dock's choice is the current loadout";
	EXPECT_EQ(rows(dock), QStringList{"other.exe — Not running"});

	dock.hide();
	for (QTimer *timer : dock.findChildren<QTimer *>())
		EXPECT_FALSE(timer->isActive()) << "hidden, the dock looks at nothing";
}
