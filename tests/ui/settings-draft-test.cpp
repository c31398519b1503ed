// The window edits a draft: every edit waits for Save, the question on closing covers every one, Discard leaves the
// saved configuration and config.json as they were, and what is saved meanwhile elsewhere is not lost unasked.
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "config/config-file.hpp"
#include "launch/launch.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// Gives the draft tests the two things they compare beyond the model: the raw bytes of a saved
// file and the notice line.
class SettingsDraft : public SettingsWindow {
protected:
	// A file that does not open is recorded as a failure but does not end the test; an empty array
	// then comes back. Raw bytes are compared because even a rewrite with the same meaning would
	// count as a change after Discard.
	QByteArray fileBytes(const QString &file)
	{
		QFile saved(file);
		EXPECT_TRUE(saved.open(QIODevice::ReadOnly)) << file.toStdString();
		return saved.readAll();
	}

	// The notice line is the window's first widget.
	QLabel *notice() { return qobject_cast<QLabel *>(window->layout()->itemAt(0)->widget()); }
};

// One way to change the draft. The name goes into the failure trace; the function looks its
// widgets up when called, so one entry serves a new window on each pass.
struct Edit {
	const char *what;
	std::function<void()> make;
};

} // namespace

// Runs each edit twice from the same starting point, once answered with Discard and once with
// Save. Every pass builds its own configuration and window, so no edit depends on one before it.
TEST_F(SettingsDraft, EveryEditWaitsForSaveAndDiscardLeavesTheFileAndTheModelByteForByte)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	// Created once, outside the loop: the lambda holds the path by value and both passes add the
	// same file.
	const QString added = makeFile(QStringLiteral("added.exe"));
	const auto pressDialogButton = [](QWidget *modal, QDialogButtonBox::StandardButton which) {
		modal->findChild<QDialogButtonBox *>()->button(which)->click();
	};
	const Edit edits[] = {
		{"Add",
		 [this, added] {
			 // The answer has to exist before the click, because the click returns only after the
			 // modal dialog has closed.
			 ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(added));
			 button("Add program")->click();
		 }},
		{"Remove",
		 [this] {
			 list()->setCurrentRow(0);
			 button("Remove program")->click();
		 }},
		{"Delete key",
		 [this] {
			 // A widget gets the keyboard focus only in the active window, so the window is
			 // activated before the list asks for it.
			 QApplication::setActiveWindow(window);
			 list()->setFocus();
			 list()->setCurrentRow(1);
			 QTest::keyClick(list(), Qt::Key_Delete);
		 }},
		{"Edit dialog",
		 [this, pressDialogButton] {
			 list()->setCurrentRow(0);
			 ModalAnswer dialog(QStringLiteral("Edit Program"), [pressDialogButton](QWidget *modal) {
				 findNamed<QCheckBox>(modal, QStringLiteral("Start with the loadout"))
					 ->setChecked(false);
				 pressDialogButton(modal, QDialogButtonBox::Ok);
			 });
			 button("Edit program")->click();
		 }},
		{"Up",
		 [this] {
			 // Starts from the second row, as the first has nowhere to go: chat.exe, bot.exe
			 // becomes bot.exe, chat.exe. "Down" makes the same swap from the first row.
			 list()->setCurrentRow(1);
			 button("Move program up")->click();
		 }},
		{"Down",
		 [this] {
			 list()->setCurrentRow(0);
			 button("Move program down")->click();
		 }},
		{"Triggers dialog",
		 [this, pressDialogButton] {
			 ModalAnswer dialog(QStringLiteral("Loadout Triggers"), [pressDialogButton](QWidget *modal) {
				 findNamed<QCheckBox>(modal, QStringLiteral("Streaming starts"))->setChecked(true);
				 pressDialogButton(modal, QDialogButtonBox::Ok);
			 });
			 button("Loadout triggers")->click();
		 }},
		{"loadout added",
		 [this] {
			 ModalAnswer dialog(QStringLiteral("Add new Loadout"), [](QWidget *modal) {
				 findNamed<QLineEdit>(modal, QStringLiteral("Loadout name"))->setText("Late");
				 findNamed<QPushButton>(modal, QStringLiteral("Add"))->click();
			 });
			 button("Add loadout")->click();
		 }},
		{"loadout removed",
		 [this] {
			 ModalAnswer confirm(QStringLiteral("Remove Loadout"), [](QWidget *modal) {
				 qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
			 });
			 button("Remove loadout")->click();
		 }},
		{"loadout renamed", [this] { renameThroughMenu(QStringLiteral("Live")); }},
		{"tick", [this] { rows().at(1)->minimizedCheckBox->setChecked(true); }},
		{"selector", [this] { selector()->setCurrentIndex(0); }},
	};
	for (const Edit &edit : edits) {
		for (const auto choice : {QMessageBox::Discard, QMessageBox::Save}) {
			SCOPED_TRACE(std::string(edit.what) +
				     (choice == QMessageBox::Save ? ", saved" : ", discarded"));
			// The Save pass before this one left its edit in the model, so the model is rebuilt
			// rather than reused.
			config = Config();
			addLoadout("Default", {programFile("first.exe")});
			addLoadout("Stream", {programFile("chat.exe"), programFile("bot.exe")});
			config.currentLoadout = "Stream";
			// Saved before the window opens, so that file and model agree and the bytes read next
			// are the baseline for Discard.
			ASSERT_TRUE(config.saveConfig());
			const QByteArray before = fileBytes(file);
			// A copy, not a reference: it has to stay as it is while the window works on config.
			const Config model = config;
			ASSERT_NE(open(), nullptr);

			edit.make();
			EXPECT_TRUE(config == model) << "nothing reaches the saved configuration before Save";

			// Set up only after the edit, so it can answer nothing but the question that Close
			// raises.
			ModalAnswer question(QStringLiteral("Quickmuster Settings"), [choice](QWidget *modal) {
				qobject_cast<QMessageBox *>(modal)->button(choice)->click();
			});
			button("Close")->click();
			ASSERT_TRUE(question.answered()) << "the edit counts as unsaved";
			// Closing only schedules the window's deletion. Without delivering that event here the
			// pointer would still be set and the next pass would meet the old window.
			QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
			ASSERT_TRUE(window.isNull());
			if (choice == QMessageBox::Discard) {
				EXPECT_EQ(fileBytes(file), before);
				EXPECT_TRUE(config == model);
			} else {
				EXPECT_NE(fileBytes(file), before);
				EXPECT_FALSE(config == model) << "Save wrote the draft";
				// Read into a fresh Config, so the comparison covers what the file really holds
				// and not what the model remembers.
				Config reread;
				readConfigFile(reread, file);
				EXPECT_TRUE(reread == config) << "what was saved is what the model now holds";
			}
		}
	}
}

TEST_F(SettingsDraft, LaunchAppsLaunchesTheDraftAndEverythingElseTheSavedConfiguration)
{
	addLoadout("Stream", {programFile("chat.exe")});
	config.currentLoadout = "Stream";
	ASSERT_NE(open(), nullptr);
	ModalAnswer dialog(QStringLiteral("Select Program"), pickFile(makeFile(QStringLiteral("overlay.exe"))));
	button("Add program")->click();
	ASSERT_TRUE(dialog.answered());
	EXPECT_EQ(list()->currentRow(), 1) << "the new row is selected";

	// The saved loadout holds only chat.exe, while the draft already holds chat.exe and
	// overlay.exe. One call therefore shows that the draft was not used.
	launchLoadout("");
	ASSERT_EQ(fake.calls.size(), 1u) << "a hotkey's launch takes the saved loadout";
	EXPECT_EQ(fake.calls[0].fullPath, files.path().toStdString() + "/chat.exe");

	// The draft asks for both programs, but chat.exe runs since the launch above, so only
	// overlay.exe adds a call: 1 + 1 = 2, and the new one has index 1.
	button("Launch Apps")->click();
	ASSERT_EQ(fake.calls.size(), 2u) << "chat.exe already runs";
	EXPECT_EQ(fake.calls[1].fullPath, files.path().toStdString() + "/overlay.exe");
	// The draft still holds the unsaved overlay.exe, so an ordinary Close would raise the
	// question.
	closeWindow();
}

TEST_F(SettingsDraft, AChangeSavedElsewhereIsShownAtOnceOrNamedWhenTheWindowHoldsUnsavedEdits)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("Default", {programFile("first.exe")});
	addLoadout("Stream", {programFile("chat.exe")});
	config.currentLoadout = "Default";
	ASSERT_NE(open(), nullptr);

	// As the prompt's Launch does: the current loadout changes and is saved.
	config.currentLoadout = "Stream";
	// No events are processed between this save and the checks, so the window has to follow within
	// the call itself.
	config.saveConfig();
	EXPECT_EQ(selector()->currentText(), QStringLiteral("Stream")) << "nothing unsaved: the new state is shown";
	EXPECT_EQ(rowNames(), QStringList{"chat.exe"});
	ASSERT_NE(notice(), nullptr);
	EXPECT_TRUE(notice()->isHidden());

	// This tick is the unsaved edit that turns the next outside save from something to show into
	// something to announce. Row 0 is chat.exe, because the window has followed to "Stream".
	rows().at(0)->minimizedCheckBox->setChecked(true);
	config.currentLoadout = "Default";
	// Model and draft now differ in two ways: the model has a third loadout and "Default" as
	// current, the draft has two loadouts and "Stream".
	config.loadouts.push_back(Loadout{"Outside"});
	config.saveConfig();
	EXPECT_FALSE(notice()->isHidden());
	EXPECT_EQ(notice()->text(),
		  QStringLiteral("The configuration was changed outside this window; Save replaces it."));
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"})) << "the draft stays";
	EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isChecked());
	saveScreenshot(window, QStringLiteral("settings-changed-outside"));

	button("Save")->click();
	// "Outside" is gone and "Stream" is current again: the draft replaces the configuration and is
	// not merged with it.
	EXPECT_EQ(loadoutNames(), (std::vector<std::string>{"Default", "Stream"})) << "Save wrote the draft whole";
	EXPECT_EQ(config.currentLoadout, "Stream");
	EXPECT_TRUE(config.loadouts[1].programs[0].minimized);
}

TEST_F(SettingsDraft, ALoadoutIsRenamedThroughTheSelectorsMenuAndKeepsItsIdentity)
{
	addLoadout("Default");
	addLoadout("Stream", {programFile("chat.exe")});
	config.currentLoadout = "Stream";
	// Taken before the rename, so that the comparison at the end tells a loadout renamed in place
	// from one removed and added anew.
	const std::uint64_t id = config.loadouts[1].id;
	ASSERT_NE(open(), nullptr);

	// "Default" belongs to the other loadout, so the dialog must refuse it; the helper then
	// cancels and the draft keeps "Stream".
	renameThroughMenu(QStringLiteral("Default"), true);
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"})) << "a name in use is refused";

	renameThroughMenu(QStringLiteral("Live"));
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Live"}));
	EXPECT_EQ(config.loadouts[1].name, "Stream") << "kept until Save";

	saveAndReopen();
	EXPECT_EQ(loadoutNames(), (std::vector<std::string>{"Default", "Live"}));
	EXPECT_EQ(config.loadouts[1].id, id);
	// The current loadout is stored by name, so the rename has to carry over to it; "Stream" would
	// no longer match a loadout.
	EXPECT_EQ(config.currentLoadout, "Live");
	closeWindow();
}
