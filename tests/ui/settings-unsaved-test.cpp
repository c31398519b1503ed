// What the settings window holds unsaved: kept across loadouts, asked about before closing, never lost unasked; and
// the window's keyboard.
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "settings-fixture.hpp"

#include "config/config-file.hpp"
#include "ui/settings-window-pointer.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <set>

namespace {

// Adds two helpers to the window fixture: a check that the window is really deleted, and a
// ready-made answer that the tests hand to ModalAnswer for the question about unsaved changes.
class SettingsUnsaved : public SettingsWindow {
protected:
	bool windowGone()
	{
		// A window closed with WA_DeleteOnClose is deleted through a deferred delete, which waits
		// for the event loop. Sending the posted events of that type, for whatever receiver, runs
		// it now, so the pointer can be checked straight after a close.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		return settingsWindow == nullptr;
	}

	// Answers the question about unsaved changes with the button, after checking what it offers.
	static std::function<void(QWidget *)> answer(QMessageBox::StandardButton choice)
	{
		// The choice is captured by value because the function runs later, after answer() has
		// returned. ASSERT_NE leaves only this lambda, not the test, so the tests also check
		// answered().
		return [choice](QWidget *modal) {
			auto *box = qobject_cast<QMessageBox *>(modal);
			ASSERT_NE(box, nullptr);
			EXPECT_EQ(box->text(), QStringLiteral("The settings have changes that are not saved."));
			EXPECT_EQ(box->standardButtons(),
				  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
			EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Save));
			box->button(choice)->click();
		};
	}
};

// One way to close the window. The close member is a plain function pointer, so its lambdas cannot
// capture anything and get both the button and the window as arguments.
struct CloseWay {
	const char *what;
	void (*close)(QPushButton *closeButton, SettingsWidget *window);
};

const CloseWay closeWays[] = {
	{"Close", [](QPushButton *closeButton, SettingsWidget *) { closeButton->click(); }},
	{"title bar", [](QPushButton *, SettingsWidget *window) { window->close(); }},
	{"Escape",
	 [](QPushButton *, SettingsWidget *window) {
		 // Shortcuts of window context match only in the active window, so it is activated before
		 // the key is sent.
		 QApplication::setActiveWindow(window);
		 QTest::keyClick(window, Qt::Key_Escape);
	 }},
};

} // namespace

TEST_F(SettingsUnsaved, ClosingWithUnsavedStateAsksAndEachAnswerDoesWhatItSays)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	for (const CloseWay &way : closeWays) {
		for (const auto choice : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
			SCOPED_TRACE(std::string(way.what) + " " + std::to_string(choice));
			// Three ways times three answers make nine rounds. A Save round leaves a changed
			// config and a written file, so each round resets both before it builds its window.
			config = Config();
			QFile::remove(file);
			addLoadout("Default", {programFile("a.exe")});
			addLoadout("Stream", {programFile("chat.exe")});
			config.currentLoadout = "Default";
			ASSERT_NE(open(), nullptr);
			// Three kinds of unsaved state: a tick in Default, the selection moved from Default to
			// Stream, and the enable flag. The tick belongs to a loadout that is no longer shown
			// when the window closes.
			rows().at(0)->minimizedCheckBox->setChecked(true);
			selector()->setCurrentText(QStringLiteral("Stream"));
			checkBox("Enable Quickmuster")->setChecked(true);

			// Set up before the close, because the question is modal and holds up way.close until
			// it is answered.
			ModalAnswer question(QStringLiteral("Quickmuster Settings"), answer(choice));
			way.close(button("Close"), window);
			ASSERT_TRUE(question.answered());

			// Only Save reaches the model and the file. Discard and Cancel both leave the model at
			// its old values; they differ in whether the window is gone.
			const bool saved = choice == QMessageBox::Save;
			EXPECT_EQ(windowGone(), choice != QMessageBox::Cancel);
			EXPECT_EQ(QFile::exists(file), saved);
			EXPECT_EQ(config.enabled, saved);
			EXPECT_EQ(config.loadouts[0].programs[0].minimized, saved) << "the tick of the loadout left";
			EXPECT_EQ(config.currentLoadout, saved ? "Stream" : "Default");
			if (choice == QMessageBox::Cancel) {
				EXPECT_TRUE(checkBox("Enable Quickmuster")->isChecked()) << "Cancel keeps everything";
				selector()->setCurrentText(QStringLiteral("Default"));
				EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isChecked());
				// Cancel leaves the window open, and the next round needs a new one built from the
				// reset config.
				closeWindow();
			}
		}
	}
}

TEST_F(SettingsUnsaved, NothingIsAskedWithoutChangesOrWhenOBSExits)
{
	addLoadout("Default", {programFile("a.exe", true)});
	ASSERT_NE(open(), nullptr);
	// Changed and changed back is no change.
	rows().at(0)->minimizedCheckBox->setChecked(false);
	// The entry starts out minimized, so this brings the box back to the value in the model.
	rows().at(0)->minimizedCheckBox->setChecked(true);
	button("Close")->click();
	EXPECT_TRUE(windowGone());

	ASSERT_NE(open(), nullptr);
	rows().at(0)->minimizedCheckBox->setChecked(false);
	// The box differs from the model here, and no ModalAnswer is waiting. The window must go
	// without a question, and the model keeps its old true.
	closeSettingsWindowWithoutAsking();
	EXPECT_TRUE(windowGone());
	EXPECT_TRUE(config.loadouts[0].programs[0].minimized);
}

TEST_F(SettingsUnsaved, RemovingALoadoutTakesItsTicksAlongAndKeepsThoseOfTheOthers)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	addLoadout("A", {programFile("a.exe")});
	addLoadout("B", {programFile("b.exe")});
	addLoadout("C", {programFile("c.exe")});
	ASSERT_NE(open(), nullptr);
	for (int index : {0, 1, 2}) {
		selector()->setCurrentIndex(index);
		rows().at(0)->minimizedCheckBox->setChecked(true);
	}
	// Index 1 is B. Removing it moves C from index 2 to index 1, which is where the selector then
	// stands.
	selector()->setCurrentIndex(1);
	ModalAnswer confirm(QStringLiteral("Remove Loadout"), [](QWidget *modal) {
		qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Yes)->click();
	});
	button("Remove loadout")->click();
	ASSERT_TRUE(confirm.answered());
	ASSERT_EQ(selectorItems(), (QStringList{"A", "C"}));
	EXPECT_EQ(selector()->currentText(), QStringLiteral("C"));
	EXPECT_TRUE(rows().at(0)->minimizedCheckBox->isChecked()) << "C's tick followed it to its new place";

	button("Save")->click();
	EXPECT_TRUE(config.loadouts[0].programs[0].minimized);
	EXPECT_TRUE(config.loadouts[1].programs[0].minimized);
}

TEST_F(SettingsUnsaved, DeleteInTheListRemovesTheSelectedEntry)
{
	addLoadout("Default", {programFile("a.exe"), programFile("b.exe")});
	ASSERT_NE(open(), nullptr);
	QApplication::setActiveWindow(window);
	list()->setFocus();
	list()->setCurrentRow(1);
	QTest::keyClick(list(), Qt::Key_Delete);
	EXPECT_EQ(rowNames(), QStringList{"a.exe"});

	// a.exe is still in the list, so a Delete that acted on the whole window would have something
	// to remove.
	checkBox("Ask on launch")->setFocus();
	QTest::keyClick(checkBox("Ask on launch"), Qt::Key_Delete);
	EXPECT_EQ(rowNames(), QStringList{"a.exe"}) << "Delete acts only in the list";
	// The removal is held in the window until it is saved, so the model is compared only after
	// this.
	saveAndReopen();
	ASSERT_EQ(config.loadouts[0].programs.size(), 1u);
	EXPECT_EQ(config.loadouts[0].programs[0].executable, "a.exe");
}

TEST_F(SettingsUnsaved, TabReachesEveryControlAndTheRowsCheckBoxesInOrder)
{
	addLoadout("Default", {programFile("a.exe"), programFile("b.exe")});
	ASSERT_NE(open(), nullptr);
	QApplication::setActiveWindow(window);
	checkBox("Enable Quickmuster")->setFocus();
	ASSERT_EQ(QApplication::focusWidget(), checkBox("Enable Quickmuster"));

	std::vector<QWidget *> order;
	// Follows Tab from the first check box until focus comes round to it again. The limit of 40
	// steps ends the loop if the focus chain never gets back there.
	for (int step = 0; step < 40; step++) {
		QWidget *focused = QApplication::focusWidget();
		if (!order.empty() && focused == order.front())
			break;
		order.push_back(focused);
		QTest::keyClick(focused, Qt::Key_Tab);
	}
	// Comparing sets works both ways: a visible, enabled control that Tab misses fails the test,
	// and so does a stop that should not take focus.
	std::set<QWidget *> expected;
	for (QWidget *widget : window->findChildren<QWidget *>()) {
		if (widget->isVisibleTo(window) && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled())
			expected.insert(widget);
	}
	EXPECT_EQ(std::set<QWidget *>(order.begin(), order.end()), expected);
	// The place of a widget in the Tab order. One that was never reached gets order.size(), one
	// past the last place.
	const auto at = [&order](QWidget *widget) {
		return std::find(order.begin(), order.end(), widget) - order.begin();
	};
	EXPECT_EQ(at(rows().at(0)->minimizedCheckBox), at(list()) + 1) << "the rows' boxes follow the list";
	EXPECT_EQ(at(rows().at(1)->minimizedCheckBox), at(list()) + 2);
	EXPECT_EQ(at(button("Add program")), at(list()) + 3);
}

TEST_F(SettingsUnsaved, ButtonsThatShareACaptionSayWhatTheyActOn)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	// The buttons are looked up by these names, while the captions of several are just "Add" or
	// "Remove". The tool tip has to carry the full name to tell them apart.
	for (const char *name : {"Add loadout", "Remove loadout", "Loadout triggers", "Add program", "Remove program",
				 "Edit program", "Move program up", "Move program down"})
		EXPECT_EQ(button(name)->toolTip(), QString::fromUtf8(name));
}
