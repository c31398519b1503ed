/*
 * Drives the loadout controls of the settings window with clicks and key presses, then compares
 * the selector and program list on screen with the config model and the file on disk. A modal
 * dialog holds up the click that opens it, so a test builds its ModalAnswer before pressing the
 * button; the callback works on the dialog during that click, and answered() is checked
 * afterwards. Additions and removals stay in the window until Save, which is why several tests
 * look at the model both before and after saveAndReopen().
 */
#include "libobs-host.hpp"
#include "modal-answer.hpp"
#include "screenshot.hpp"
#include "settings-fixture.hpp"

#include "ui/settings-window-pointer.hpp"

#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A ModalAnswer is given one of these titles to know which dialog it answers, so they have to
// match the window's own titles exactly.
const QString nameDialogTitle = QStringLiteral("Add new Loadout");
const QString confirmTitle = QStringLiteral("Remove Loadout");

// The dialog helpers are static and take the dialog as an argument, so callbacks that capture
// nothing can call them too.
class SettingsLoadouts : public SettingsWindow {
protected:
	// "Loadout name" is not the placeholder text: the first test below requires the placeholder to
	// be empty.
	static QLineEdit *nameField(QWidget *dialog)
	{
		return findNamed<QLineEdit>(dialog, QStringLiteral("Loadout name"));
	}
	static QPushButton *dialogButton(QWidget *dialog, const char *text)
	{
		return findNamed<QPushButton>(dialog, QString::fromUtf8(text));
	}
	// The error label is the one label that is not the prompt.
	static QLabel *errorLabel(QWidget *dialog)
	{
		// Returns the first label whose text differs from the prompt, whether or not it is
		// visible. This relies on the dialog having two labels; a third one, or a reworded prompt,
		// could be returned in place of the error line.
		for (QLabel *label : dialog->findChildren<QLabel *>()) {
			if (label->text() != QStringLiteral("Enter loadout name:"))
				return label;
		}
		// ASSERT macros need a function returning void, so this records a failure and hands back
		// null for the caller to deal with.
		ADD_FAILURE() << "the name dialog has no error label";
		return nullptr;
	}

	// Types the name and presses "Add" in the name dialog; the dialog stays open or closes as the window decides.
	static void typeAndAdd(QWidget *dialog, const QString &name)
	{
		// setText replaces whatever a refused attempt left in the field, so names do not run
		// together.
		nameField(dialog)->setText(name);
		dialogButton(dialog, "Add")->click();
	}

	// The error line after the dialog has laid itself out again: shown in full, not cut off.
	static void expectWholeError(QWidget *dialog, const char *text)
	{
		// Showing the label or changing its text only posts a layout request. Without delivering
		// it here, the width compared below would still be the one from before the error appeared.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
		QLabel *label = errorLabel(dialog);
		// A failed ASSERT leaves this helper only; the callback that called it carries on with its
		// next step.
		ASSERT_NE(label, nullptr);
		EXPECT_TRUE(label->isVisible());
		EXPECT_EQ(label->text(), QString::fromUtf8(text));
		// A label narrower than its size hint would cut the text. The check matters most when a
		// short error is followed by a longer one and the dialog has to grow.
		EXPECT_GE(label->width(), label->sizeHint().width());
	}

	// Adds a loadout through the name dialog; the name must be accepted.
	void addThroughDialog(const QString &name)
	{
		ModalAnswer answer(nameDialogTitle, [name](QWidget *dialog) { typeAndAdd(dialog, name); });
		button("Add loadout")->click();
		EXPECT_TRUE(answer.answered());
	}

	// Presses "Remove" beside the selector and answers the confirmation with the button given.
	void removeThroughConfirmation(QMessageBox::StandardButton answer)
	{
		// QMessageBox::button gives null for a button the box does not have, so pass Yes or
		// Cancel, the two this confirmation offers.
		ModalAnswer confirm(confirmTitle, [answer](QWidget *modal) {
			auto *box = qobject_cast<QMessageBox *>(modal);
			ASSERT_NE(box, nullptr);
			box->button(answer)->click();
		});
		button("Remove loadout")->click();
		EXPECT_TRUE(confirm.answered());
	}
};

} // namespace

TEST_F(SettingsLoadouts, TheNameDialogAsksForANameWithAHiddenRedErrorLine)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	// The callback needs the fixture for the parent check. It must end by closing the dialog, here
	// with "Cancel", or the click on "Add loadout" would not return.
	ModalAnswer answer(nameDialogTitle, [this](QWidget *modal) {
		auto *dialog = qobject_cast<QDialog *>(modal);
		ASSERT_NE(dialog, nullptr);
		EXPECT_EQ(dialog->parentWidget(), window);
		EXPECT_TRUE(dialog->isModal());
		auto *layout = qobject_cast<QVBoxLayout *>(dialog->layout());
		ASSERT_NE(layout, nullptr);
		// Stops the callback on a wrong count, because itemAt() returns null past the end and the
		// lines below dereference its result.
		ASSERT_EQ(layout->count(), 4);
		EXPECT_EQ(layout->itemAt(0)->widget(),
			  findNamed<QLabel>(dialog, QStringLiteral("Enter loadout name:")));
		EXPECT_EQ(layout->itemAt(1)->widget(), nameField(dialog));
		EXPECT_EQ(layout->itemAt(2)->widget(), errorLabel(dialog));
		auto *buttons = qobject_cast<QHBoxLayout *>(layout->itemAt(3)->layout());
		ASSERT_NE(buttons, nullptr);
		ASSERT_EQ(buttons->count(), 2);
		EXPECT_EQ(buttons->itemAt(0)->widget(), dialogButton(dialog, "Add"));
		EXPECT_EQ(buttons->itemAt(1)->widget(), dialogButton(dialog, "Cancel"));

		EXPECT_TRUE(nameField(dialog)->text().isEmpty());
		EXPECT_TRUE(nameField(dialog)->placeholderText().isEmpty());
		// With neither a validator nor an input mask, the field itself turns no character away; a
		// name is judged when "Add" is pressed.
		EXPECT_EQ(nameField(dialog)->validator(), nullptr);
		EXPECT_TRUE(nameField(dialog)->inputMask().isEmpty());
		EXPECT_FALSE(errorLabel(dialog)->isVisible());
		EXPECT_TRUE(errorLabel(dialog)->text().isEmpty());
		EXPECT_EQ(errorLabel(dialog)->styleSheet(), QStringLiteral("color: red;"));
		dialogButton(dialog, "Cancel")->click();
	});
	button("Add loadout")->click();
	EXPECT_TRUE(answer.answered());
}

TEST_F(SettingsLoadouts, ANewNameBecomesTheSelectedEmptyLoadoutWithoutSaving)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	struct Case {
		const char *what;
		QString name;
	};
	// The middle two names come close to the existing "Default" on purpose: names are compared
	// exactly, so neither a change of case nor added blanks makes a duplicate, and the blanks are
	// not trimmed off.
	const Case cases[] = {
		{"a plain name", QStringLiteral("Stream")},
		{"differs only in case", QStringLiteral("default")},
		{"blanks kept at both ends", QStringLiteral(" Default ")},
		{"not ASCII", QStringLiteral("Übertragung")},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		// The round before left its added loadout in config and its saved file on disk. Without
		// this reset the duplicate names would pile up and the check that no file exists yet would
		// fail.
		config = Config();
		QFile::remove(file);
		addLoadout("Default", {programFile("first.exe")});
		config.currentLoadout = "Default";
		ASSERT_NE(open(), nullptr);

		addThroughDialog(test.name);

		// loadoutNames() shows the model and selectorItems() the window. Between adding and saving
		// they differ: one name in the model, two in the selector.
		EXPECT_EQ(loadoutNames(), std::vector<std::string>{"Default"}) << "kept until Save";
		EXPECT_EQ(selectorItems(), (QStringList{QStringLiteral("Default"), test.name}));
		EXPECT_EQ(selector()->currentIndex(), 1);
		EXPECT_EQ(list()->count(), 0);
		EXPECT_EQ(config.currentLoadout, "Default");
		EXPECT_FALSE(QFile::exists(file));
		// Save carries the draft over: the new loadout is appended at index 1 with no programs,
		// and being selected it also becomes the current one.
		saveAndReopen();
		EXPECT_EQ(loadoutNames(), (std::vector<std::string>{"Default", test.name.toStdString()}));
		EXPECT_TRUE(config.loadouts[1].programs.empty());
		EXPECT_EQ(config.currentLoadout, test.name.toStdString());
		closeWindow();
	}
}

TEST_F(SettingsLoadouts, EnterInTheNameFieldActsAsAdd)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	ModalAnswer answer(nameDialogTitle, [](QWidget *dialog) {
		// The first Return meets an empty field. The error it brings up shows that the key goes
		// through the same check as "Add" and does not simply accept the dialog.
		QTest::keyClick(nameField(dialog), Qt::Key_Return);
		EXPECT_TRUE(dialog->isVisible());
		EXPECT_EQ(errorLabel(dialog)->text(), QStringLiteral("Name cannot be empty"));
		nameField(dialog)->setText(QStringLiteral("Stream"));
		QTest::keyClick(nameField(dialog), Qt::Key_Return);
	});
	button("Add loadout")->click();
	EXPECT_TRUE(answer.answered());
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"}));
	EXPECT_EQ(selector()->currentText(), QStringLiteral("Stream"));
}

TEST_F(SettingsLoadouts, RefusedNamesShowTheLatestErrorAndKeepTheDialogOpen)
{
	addLoadout("Default");
	addLoadout("Stream");
	ASSERT_NE(open(), nullptr);
	ModalAnswer answer(nameDialogTitle, [](QWidget *dialog) {
		typeAndAdd(dialog, QString());
		EXPECT_TRUE(dialog->isVisible());
		expectWholeError(dialog, "Name cannot be empty");
		saveScreenshot(dialog, QStringLiteral("name-dialog-empty"));
		// Blanks count as empty only when nothing else is there; " Default " with blanks at both
		// ends is accepted in an earlier test.
		typeAndAdd(dialog, QStringLiteral("   "));
		EXPECT_TRUE(dialog->isVisible()) << "blanks alone are no name";
		expectWholeError(dialog, "Name cannot be empty");

		typeAndAdd(dialog, QStringLiteral("Stream"));
		EXPECT_TRUE(dialog->isVisible());
		expectWholeError(dialog, "A loadout with this name already exists");
		EXPECT_EQ(nameField(dialog)->text(), QStringLiteral("Stream")) << "left for correction";
		saveScreenshot(dialog, QStringLiteral("name-dialog-exists"));
		// A real key press is used because the error has to vanish on typing. The field now holds
		// "Stream2", so it is cleared before the last attempt.
		QTest::keyClick(nameField(dialog), Qt::Key_2);
		EXPECT_FALSE(errorLabel(dialog)->isVisible()) << "the error goes once the name is typed on";
		nameField(dialog)->clear();

		// Differs from "Stream" by its ending, so it is accepted, and the dialog closes while the
		// callback is still running.
		typeAndAdd(dialog, QStringLiteral("Stream 2"));
		EXPECT_FALSE(dialog->isVisible());
	});
	button("Add loadout")->click();

	EXPECT_TRUE(answer.answered());
	EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream", "Stream 2"}));
}

TEST_F(SettingsLoadouts, CancelEscapeAndTheCloseBoxLeaveEverythingAsItWas)
{
	addLoadout("Default", {programFile("first.exe")});
	ASSERT_NE(open(), nullptr);
	// A copy taken after opening, so whatever open() may do to the model is not mistaken for an
	// effect of the dialog.
	const Config before = config;
	const std::function<void(QWidget *)> ways[] = {
		[](QWidget *dialog) { dialogButton(dialog, "Cancel")->click(); },
		[](QWidget *dialog) { QTest::keyClick(nameField(dialog), Qt::Key_Escape); },
		[](QWidget *dialog) { dialog->close(); },
	};
	for (const auto &way : ways) {
		ModalAnswer answer(nameDialogTitle, [&way](QWidget *dialog) {
			// Text is entered first so that each way out has something to drop; with an empty
			// field, a close that wrongly added the name could go unnoticed.
			nameField(dialog)->setText(QStringLiteral("Typed but not added"));
			way(dialog);
		});
		button("Add loadout")->click();
		EXPECT_TRUE(answer.answered());
		EXPECT_TRUE(config == before);
		EXPECT_EQ(selectorItems(), QStringList{"Default"});
		EXPECT_EQ(rowNames(), QStringList{"first.exe"});
	}
}

TEST_F(SettingsLoadouts, TheConfirmationIsAPlainYesCancelBoxWithCancelAsDefault)
{
	addLoadout("Default");
	ASSERT_NE(open(), nullptr);
	ModalAnswer confirm(confirmTitle, [this](QWidget *modal) {
		auto *box = qobject_cast<QMessageBox *>(modal);
		ASSERT_NE(box, nullptr);
		EXPECT_EQ(box->parentWidget(), window);
		EXPECT_EQ(box->text(), QStringLiteral("Do you really want to remove the current loadout?"));
		EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
		EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::Cancel);
		// With Cancel as the default, a stray Return keeps the loadout. The key press below tries
		// this out and also closes the box.
		EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Cancel));
		saveScreenshot(box, QStringLiteral("remove-loadout-confirmation"));
		// Return presses the default button.
		QTest::keyClick(box, Qt::Key_Return);
	});
	button("Remove loadout")->click();

	EXPECT_TRUE(confirm.answered());
	EXPECT_EQ(loadoutNames(), std::vector<std::string>{"Default"});
}

TEST_F(SettingsLoadouts, AnythingButYesKeepsTheLoadout)
{
	addLoadout("Default", {programFile("first.exe")});
	addLoadout("Stream");
	ASSERT_NE(open(), nullptr);
	const Config before = config;
	// QMessageBox treats Escape and the close box as its Cancel button, so all three ways should
	// end in the same answer.
	const std::function<void(QMessageBox *)> ways[] = {
		[](QMessageBox *box) { box->button(QMessageBox::Cancel)->click(); },
		[](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); },
		[](QMessageBox *box) { box->close(); },
	};
	for (const auto &way : ways) {
		ModalAnswer confirm(confirmTitle, [&way](QWidget *modal) { way(qobject_cast<QMessageBox *>(modal)); });
		button("Remove loadout")->click();
		EXPECT_TRUE(confirm.answered());
		EXPECT_TRUE(config == before);
		EXPECT_EQ(selectorItems(), (QStringList{"Default", "Stream"}));
		EXPECT_EQ(rowNames(), QStringList{"first.exe"});
	}
}

TEST_F(SettingsLoadouts, RemovingSelectsTheNextEntryOrThePreviousOneAtTheEnd)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	struct Case {
		const char *what;
		QString removed;
		QString selectedAfter;
		QStringList rowsAfter;
	};
	// The entry that moves into the freed position is selected: removing A at index 0 selects B,
	// removing B at index 1 selects C. Removing C at index 2 leaves nothing at that index, so the
	// selection falls back to B.
	const Case cases[] = {
		{"first", "A", "B", {"b.exe"}},
		{"middle", "B", "C", {"c.exe"}},
		{"last", "C", "B", {"b.exe"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		config = Config();
		addLoadout("A", {programFile("a.exe")});
		addLoadout("B", {programFile("b.exe")});
		addLoadout("C", {programFile("c.exe")});
		QFile::remove(file);
		// The window opens with the current loadout selected, so naming it here chooses which
		// entry "Remove" will act on.
		config.currentLoadout = test.removed.toStdString();
		ASSERT_NE(open(), nullptr);

		removeThroughConfirmation(QMessageBox::Yes);

		QStringList remaining = {"A", "B", "C"};
		remaining.removeOne(test.removed);
		EXPECT_EQ(selectorItems(), remaining);
		std::vector<std::string> names;
		for (const QString &name : remaining)
			names.push_back(name.toStdString());
		// Until Save the model still lists the three loadouts and still names the removed one as
		// current, although the selector has moved on.
		EXPECT_EQ(loadoutNames(), (std::vector<std::string>{"A", "B", "C"})) << "kept until Save";
		EXPECT_EQ(selector()->currentText(), test.selectedAfter);
		EXPECT_EQ(rowNames(), test.rowsAfter);
		EXPECT_EQ(config.currentLoadout, test.removed.toStdString()) << "kept until Save";
		EXPECT_FALSE(QFile::exists(file));
		saveAndReopen();
		EXPECT_EQ(loadoutNames(), names);
		closeWindow();
	}
}

TEST_F(SettingsLoadouts, RemovingTheOnlyLoadoutBringsBackAnEmptyDefault)
{
	// "Default" is the telling case: the name alone would look the same whether the old loadout
	// stayed or a new one was made, so the test also checks that chat.exe is gone.
	for (const std::string name : {"Stream", "Default"}) {
		SCOPED_TRACE(name);
		config = Config();
		addLoadout(name, {programFile("chat.exe")});
		ASSERT_NE(open(), nullptr);

		removeThroughConfirmation(QMessageBox::Yes);
		EXPECT_EQ(selectorItems(), QStringList{"Default"});
		saveAndReopen();

		ASSERT_EQ(config.loadouts.size(), 1u);
		EXPECT_EQ(config.loadouts[0].name, "Default");
		EXPECT_TRUE(config.loadouts[0].programs.empty());
		EXPECT_EQ(selectorItems(), QStringList{"Default"});
		EXPECT_EQ(selector()->currentText(), QStringLiteral("Default"));
		EXPECT_EQ(list()->count(), 0);
		closeWindow();
	}
}

// No ModalAnswer is set up, since with nothing selected no confirmation should open. Pending
// events are processed so that a box opened late would have its chance to appear before the
// checks.
TEST_F(SettingsLoadouts, RemovingWithAnEmptySelectorShowsNothing)
{
	ASSERT_NE(open(), nullptr);
	button("Remove loadout")->click();
	QApplication::processEvents();
	EXPECT_TRUE(config.loadouts.empty());
	EXPECT_EQ(selector()->count(), 0);
}

TEST_F(SettingsLoadouts, RemovingOneOfSeveralLoadoutsOfOneNameRemovesExactlyTheSelectedOne)
{
	for (int selected : {0, 2}) {
		SCOPED_TRACE(selected);
		config = Config();
		addLoadout("Twin", {programFile("a.exe")});
		addLoadout("Solo", {programFile("s.exe")});
		addLoadout("Twin", {programFile("b.exe")});
		ASSERT_NE(open(), nullptr);
		// Selected by index, because the text "Twin" fits two entries and could not say which one
		// is meant.
		selector()->setCurrentIndex(selected);

		removeThroughConfirmation(QMessageBox::Yes);
		saveAndReopen();

		// Removing index 0 leaves Solo with s.exe and then Twin with b.exe; removing index 2
		// leaves Twin with a.exe and then Solo. The surviving program tells which twin went.
		const std::string kept = selected == 0 ? "b.exe" : "a.exe";
		const std::vector<std::string> names = selected == 0 ? std::vector<std::string>{"Solo", "Twin"}
								     : std::vector<std::string>{"Twin", "Solo"};
		ASSERT_EQ(loadoutNames(), names);
		EXPECT_EQ(selectorItems().size(), 2);
		// Walks the reopened selector and compares each entry's rows with the loadout at the same
		// index, which would expose a window that looks programs up by name.
		for (int index = 0; index < 2; index++) {
			selector()->setCurrentIndex(index);
			ASSERT_EQ(config.loadouts[index].programs.size(), 1u);
			EXPECT_EQ(rowNames(),
				  QStringList{QString::fromStdString(config.loadouts[index].programs[0].executable)})
				<< "each entry of the selector lists its own loadout";
		}
		// One Twin is left by now, so searching by name is unambiguous; its position depends on
		// which twin was removed.
		const auto twin = std::find_if(config.loadouts.begin(), config.loadouts.end(),
					       [](const Loadout &loadout) { return loadout.name == "Twin"; });
		ASSERT_NE(twin, config.loadouts.end());
		EXPECT_EQ(twin->programs[0].executable, kept);
		closeWindow();
	}
}
