// Entries that wait for one to be ready, as the settings window shows and edits them: the starting row says what it
// waits for and the held rows whom, until the port answers; the edit dialog's two settings are saved as the keys.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "integration/dock-widget.hpp"
#include "launch/registry.hpp"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

using namespace std::chrono_literals;

namespace {

// Adds lookups by label text, so the tests depend on the dialog's wording and not on the order of
// its fields.
class ReadyRow : public SettingsWindow {
protected:
	// The dialog's fields of the ready check, present or failing the test.
	static QComboBox *waitUntil(QWidget *modal)
	{
		return present(labelledBy<QComboBox>(modal, QStringLiteral("Wait until:")));
	}
	static QSpinBox *timeout(QWidget *modal)
	{
		return present(labelledBy<QSpinBox>(modal, QStringLiteral("Ready timeout:")));
	}
};

} // namespace

TEST_F(ReadyRow, TheStartingRowSaysWhichPortItWaitsForAndTheHeldRowsWhomUntilItAnswers)
{
	// The first entry has the ready check and the two after it have none, yet they are held. Its
	// name "Overlay" is what the held rows quote; in the dock test below the entry has no name set
	// and the file name is quoted.
	ProgramEntry server = programFile("overlay-server.exe");
	server.name = "Overlay";
	server.waitUntil = {ReadyCheck::Kind::port, 8080};
	addLoadout("Stream", {server, programFile("bot.exe"), programFile("chat.exe")});
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	QCoreApplication::processEvents();

	EXPECT_EQ(rowStates(), (QStringList{"Starting (waiting for port 8080)", "Waiting (until 'Overlay' is ready)",
					    "Waiting (until 'Overlay' is ready)"}));
	saveScreenshot(window, QStringLiteral("settings-starting"));

	// The port only starts to answer here; moving the fake clock on by one look step lets the
	// check notice it and release the held entries.
	fake.listeningPorts.insert(8080);
	fake.advance(readyLookStep);
	QCoreApplication::processEvents();
	EXPECT_EQ(rowStates(), (QStringList{"Running", "Running", "Running"}));
}

TEST_F(ReadyRow, StopOnTheStartingRowEndsItAndWhatIsHeldForIt)
{
	ProgramEntry server = programFile("overlay-server.exe");
	server.waitUntil = {ReadyCheck::Kind::port, 8080};
	addLoadout("Stream", {server, programFile("bot.exe")});
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();
	QCoreApplication::processEvents();
	ASSERT_EQ(rowStates().at(0), QStringLiteral("Starting (waiting for port 8080)"));

	stopFromMenu(0);
	// The port answers after the stop, and 70 seconds also pass the default timeout of 60. Neither
	// event may start the entry that was held, so both rows must still read as not running.
	fake.listeningPorts.insert(8080);
	fake.advance(70s);
	QCoreApplication::processEvents();
	EXPECT_EQ(rowStates(), (QStringList{"Not running", "Not running"}));
}

TEST_F(ReadyRow, TheDockShowsTheStartingAndHeldEntriesToo)
{
	ProgramEntry server = programFile("overlay-server.exe");
	// A check by time instead of by port: the row gives the 5 seconds as its reason. The fake
	// clock is not advanced, so the entry is still starting when the list is read.
	server.waitUntil = {ReadyCheck::Kind::seconds, 5};
	config.loadouts = {Loadout{"Stream", {server, programFile("bot.exe")}}};
	config.currentLoadout = "Stream";
	DockWidget dock;
	dock.resize(600, 300);
	dock.show();
	QCoreApplication::processEvents();
	present(findNamed<QPushButton>(&dock, QStringLiteral("Launch")))->click();

	// The dock keeps name and state together in the item's text, so it is read directly and not
	// through the settings window's row states.
	QStringList shown;
	auto *list = present(dock.findChild<QListWidget *>());
	for (int index = 0; index < list->count(); index++)
		shown << list->item(index)->text();
	EXPECT_EQ(shown, (QStringList{"overlay-server.exe — Starting (waiting for 5 s)",
				      "bot.exe — Waiting (until 'overlay-server.exe' is ready)"}));
	saveScreenshot(&dock, QStringLiteral("dock-starting"));
}

TEST_F(ReadyRow, TheDialogsReadySettingsAreSavedAsTheKeysAndShownAgain)
{
	addLoadout("Default", {programFile("overlay-server.exe")});
	ASSERT_NE(open(), nullptr);

	editEntry(0, [](QWidget *modal) {
		QStringList items;
		for (int index = 0; index < waitUntil(modal)->count(); index++)
			items << waitUntil(modal)->itemText(index);
		EXPECT_EQ(items, (QStringList{"Started", "Port answers", "Running for"}));
		EXPECT_EQ(waitUntil(modal)->currentText(), QStringLiteral("Started"));
		EXPECT_EQ(timeout(modal)->value(), 60);
		EXPECT_FALSE(timeout(modal)->isEnabled()) << "no timeout without a check";
	});
	// Saving after merely looking must leave the defaults: no check and a timeout of 60.
	saveAndReopen();
	EXPECT_EQ(config.loadouts[0].programs[0].waitUntil, ReadyCheck());
	EXPECT_EQ(config.loadouts[0].programs[0].readyTimeout, 60);

	// The steps build on each other, as each one edits what the step before saved. "Started" comes
	// last to show that going back removes the check and its number.
	const struct {
		QString choice;
		const char *numberName;
		int number;
		int seconds;
		ReadyCheck saved;
	} steps[] = {
		{QStringLiteral("Port answers"), "Port", 8080, 5, {ReadyCheck::Kind::port, 8080}},
		{QStringLiteral("Running for"), "Seconds", 10, 120, {ReadyCheck::Kind::seconds, 10}},
		{QStringLiteral("Started"), nullptr, 0, 60, {}},
	};
	ReadyCheck before;
	int timeoutBefore = 60;
	for (const auto &step : steps) {
		SCOPED_TRACE(step.choice.toStdString());
		editEntry(0, [&](QWidget *modal) {
			// The dialog shows what was saved before.
			const QString shown[] = {QStringLiteral("Started"), QStringLiteral("Port answers"),
						 QStringLiteral("Running for")};
			// The kind's numeric value is the index, so the texts above must stand in the order of
			// ReadyCheck::Kind: port is 1 and therefore "Port answers".
			EXPECT_EQ(waitUntil(modal)->currentText(), shown[static_cast<int>(before.kind)]);
			EXPECT_EQ(timeout(modal)->value(), timeoutBefore);
			if (before.kind == ReadyCheck::Kind::port) {
				EXPECT_EQ(present(findNamed<QSpinBox>(modal, QStringLiteral("Port")))->value(),
					  before.value);
			}
			// The choice comes first, since the number field is then looked up under the name that
			// belongs to it, "Port" or "Seconds", and must be enabled.
			waitUntil(modal)->setCurrentText(step.choice);
			if (step.numberName) {
				QSpinBox *number =
					present(findNamed<QSpinBox>(modal, QString::fromUtf8(step.numberName)));
				EXPECT_TRUE(number->isEnabled());
				number->setValue(step.number);
			}
			// setValue also works on a disabled spin box, so the last step can bring the timeout
			// from 120 back to 60 although no check is chosen.
			timeout(modal)->setValue(step.seconds);
			if (step.saved.kind == ReadyCheck::Kind::port)
				saveScreenshot(modal, QStringLiteral("edit-program-ready"));
		});
		saveAndReopen();
		EXPECT_EQ(config.loadouts[0].programs[0].waitUntil, step.saved);
		EXPECT_EQ(config.loadouts[0].programs[0].readyTimeout, step.seconds);
		// Carried into the next pass, where the dialog must show these values when it opens.
		before = step.saved;
		timeoutBefore = step.seconds;
	}
}
