// Restarts as the settings window shows and edits them: the row of an entry waiting for its restart says how long and
// which restart, Stop on it ends the program for good, and the edit dialog's Restart choice is saved as the key.
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "launch/registry.hpp"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

class RestartRow : public SettingsWindow {
protected:
	// The bot's process now: the last one started for it.
	platform::ProcessId lastStarted()
	{
		platform::ProcessId id = 0;
		// Runs through the whole list without stopping, so a later process of the bot replaces an
		// earlier one and the chat program is passed over. The result stays 0 when the bot was
		// never started.
		for (const FakeProcess &process : fake.processes)
			id = process.name == "bot.exe" ? process.id : id;
		return id;
	}
	void crash()
	{
		// Exit code 1 makes this a failure, which "onFailure" restarts. Advancing by 0 ms runs
		// what is due now without using up the restart's delay, so the row can be read at its full
		// wait.
		fake.exit(lastStarted(), 1);
		fake.advance(0ms);
		QCoreApplication::processEvents();
	}
};

} // namespace

TEST_F(RestartRow, TheRowSaysWhenAndWhichRestartComesAndStopEndsItForGood)
{
	ProgramEntry bot = programFile("bot.exe");
	bot.restart = "onFailure";
	addLoadout("Stream", {bot, programFile("chat.exe")});
	ASSERT_NE(open(), nullptr);
	button("Launch Apps")->click();

	crash();
	EXPECT_EQ(rowStates().at(0), QStringLiteral("Restarting in 1 s (1 of 5)"));
	// The first restart is due after 1 s; the crash that follows hits the new process, and the
	// wait grows to 2 s.
	fake.advance(1s);
	crash();
	EXPECT_EQ(rowStates().at(0), QStringLiteral("Restarting in 2 s (2 of 5)"));
	saveScreenshot(window, QStringLiteral("settings-restarting"));

	// Counted before the stop: 5 s is well past the pending 2 s, so a restart still alive would
	// add a call.
	const std::size_t starts = fake.calls.size();
	stopFromMenu(0);
	fake.advance(5s);
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.calls.size(), starts) << "the pending restart was dropped";
	EXPECT_NE(rowStates().at(0), QStringLiteral("Restarting in 2 s (2 of 5)"));
}

TEST_F(RestartRow, TheDialogsRestartChoiceIsSavedAsTheKeyAndAnUnknownValueLeftAloneIsKept)
{
	ProgramEntry bot = programFile("bot.exe");
	bot.restart = "sometimes";
	addLoadout("Default", {bot});
	ASSERT_NE(open(), nullptr);

	editEntry(0, [](QWidget *modal) {
		QComboBox *choice = labelledBy<QComboBox>(modal, QStringLiteral("Restart:"));
		ASSERT_NE(choice, nullptr);
		QStringList items;
		for (int index = 0; index < choice->count(); index++)
			items << choice->itemText(index);
		EXPECT_EQ(items, (QStringList{"Never", "On failure", "Always"}));
		EXPECT_EQ(choice->currentText(), QStringLiteral("Never")) << "an unknown value means never";
	});
	saveAndReopen();
	// The dialog showed "Never", but an untouched choice must not overwrite the key.
	EXPECT_EQ(config.loadouts[0].programs[0].restart, "sometimes");

	const std::pair<QString, std::string> choices[] = {{QStringLiteral("On failure"), "onFailure"},
							   {QStringLiteral("Always"), "always"},
							   {QStringLiteral("Never"), ""}};
	// Each choice replaces the key saved by the pass before, so every pass is a real change.
	for (const auto &[text, key] : choices) {
		SCOPED_TRACE(text.toStdString());
		editEntry(0, [&text](QWidget *modal) {
			QComboBox *choice = labelledBy<QComboBox>(modal, QStringLiteral("Restart:"));
			ASSERT_NE(choice, nullptr);
			choice->setCurrentText(text);
			if (text == QStringLiteral("On failure"))
				saveScreenshot(modal, QStringLiteral("edit-program-restart"));
		});
		saveAndReopen();
		EXPECT_EQ(config.loadouts[0].programs[0].restart, key);
	}
}
