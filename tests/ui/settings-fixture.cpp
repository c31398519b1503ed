/*
 * Drives the settings window for the UI tests by finding its widgets, clicking them and answering
 * the menus and dialogs they raise. open() has to come first, as it fills the window pointer that
 * the lookups search from. Menus and dialogs hold up the call that opens them, so their answer is
 * prepared beforehand: a timer for a menu, a ModalAnswer for a dialog. Closing and saving deliver
 * the pending deletion at once, so the pointer is null before another window opens. Row and
 * selector readers see the draft; the loadout helpers work on the configuration itself.
 */
#include "settings-fixture.hpp"
#include "libobs-host.hpp"
#include "modal-answer.hpp"

#include "plugin/settings-menu.hpp"
#include "ui/settings-window-pointer.hpp"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

SettingsWidget *SettingsWindow::open()
{
	openSettingsWindow();
	window = settingsWindow;
	// EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
	// value. Callers assert on the returned pointer instead.
	EXPECT_NE(window, nullptr);
	EXPECT_TRUE(window && window->isVisible());
	return window;
}

void SettingsWindow::closeWindow()
{
	ASSERT_FALSE(window.isNull()) << "the window is already gone";
	window->closeWithoutAsking();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	window = nullptr;
}

void SettingsWindow::saveAndReopen()
{
	// A failed assertion in this helper ends the helper only; the calling test goes on.
	ASSERT_FALSE(window.isNull()) << "the window is already gone";
	// A save needs the module's configuration folder, which a test need not have asked for.
	ASSERT_FALSE(libobsHost::useModuleConfig().isEmpty());
	// From here on the log holds only what the save and the reopening write.
	log.lines.clear();
	button("Save")->click();
	QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
	ASSERT_TRUE(window.isNull()) << "Save did not close the window";
	ASSERT_NE(open(), nullptr);
}

void SettingsWindow::stopFromMenu(int row)
{
	bool picked = false;
	// Fires inside the menu's own event loop, since the signal emitted below does not return until
	// the menu has closed.
	QTimer::singleShot(0, [&] {
		auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(menu, nullptr);
		for (QAction *action : menu->actions()) {
			// A disabled "Stop" does not count as offered, so picked stays false and the check at
			// the end fails.
			if (action->text() == QStringLiteral("Stop") && action->isEnabled()) {
				menu->setActiveAction(action);
				QTest::keyClick(menu, Qt::Key_Return);
				picked = true;
				return;
			}
		}
		// Without this the menu would stay open and the test would hang.
		menu->close();
	});
	// The centre of the row's item, in viewport coordinates, tells the window which row the menu
	// is for.
	emit list()->customContextMenuRequested(list()->visualItemRect(list()->item(row)).center());
	EXPECT_TRUE(picked) << "Stop is offered";
}

void SettingsWindow::renameThroughMenu(const QString &name, bool refused)
{
	bool picked = false;
	QTimer::singleShot(0, [&] {
		auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
		ASSERT_NE(menu, nullptr) << "no menu opened";
		for (QAction *action : menu->actions()) {
			if (action->text() == QStringLiteral("Rename") && !picked) {
				menu->setActiveAction(action);
				QTest::keyClick(menu, Qt::Key_Return);
				picked = true;
			}
		}
		if (!picked)
			menu->close();
	});
	// Prepared before the menu opens, because picking "Rename" there leads straight to this
	// dialog.
	ModalAnswer dialog(QStringLiteral("Rename Loadout"), [name, refused](QWidget *modal) {
		auto *field = findNamed<QLineEdit>(modal, QStringLiteral("Loadout name"));
		ASSERT_NE(field, nullptr);
		EXPECT_EQ(field->text(), QStringLiteral("Stream")) << "the dialog starts from the old name";
		field->setText(name);
		findNamed<QPushButton>(modal, QStringLiteral("Rename"))->click();
		// An accepted name closes the dialog, so nothing is left to do. A refused one leaves it
		// open, and it must be cancelled for the calling code to go on.
		if (!refused)
			return;
		EXPECT_TRUE(modal->isVisible());
		EXPECT_NE(findNamed<QLabel>(modal, QStringLiteral("A loadout with this name already exists")), nullptr);
		findNamed<QPushButton>(modal, QStringLiteral("Cancel"))->click();
	});
	emit selector()->customContextMenuRequested(selector()->rect().center());
	EXPECT_TRUE(picked);
	EXPECT_TRUE(dialog.answered());
}

void SettingsWindow::editEntry(int row, const std::function<void(QWidget *)> &answer)
{
	list()->setCurrentRow(row);
	// Holding answer by reference is enough, as the dialog is finished before the click below
	// returns.
	ModalAnswer dialog(QStringLiteral("Edit Program"), [&answer](QWidget *modal) {
		answer(modal);
		modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
	});
	button("Edit program")->click();
	EXPECT_TRUE(dialog.answered());
}

// An item without a row widget is reported and left out, which shifts the later indexes. Without a
// list the result is empty.
std::vector<ProgramListItem *> SettingsWindow::rows()
{
	std::vector<ProgramListItem *> result;
	QListWidget *programs = list();
	for (int index = 0; programs && index < programs->count(); index++) {
		auto *row = qobject_cast<ProgramListItem *>(programs->itemWidget(programs->item(index)));
		EXPECT_NE(row, nullptr) << "entry " << index << " carries no row";
		if (row)
			result.push_back(row);
	}
	return result;
}

QStringList SettingsWindow::rowNames()
{
	QStringList names;
	for (ProgramListItem *row : rows()) {
		// The name, its state, "| Minimized?".
		const QList<QLabel *> labels = row->findChildren<QLabel *>();
		EXPECT_EQ(labels.size(), 3);
		if (!labels.isEmpty())
			names << labels.front()->text();
	}
	return names;
}

QStringList SettingsWindow::rowStates()
{
	QStringList states;
	for (ProgramListItem *row : rows()) {
		const QList<QLabel *> labels = row->findChildren<QLabel *>();
		// A row with another number of labels is skipped silently, so the result can be shorter
		// than rows(); rowNames() is the one that reports it.
		if (labels.size() == 3)
			states << labels.at(1)->text();
	}
	return states;
}

QStringList SettingsWindow::selectorItems()
{
	QStringList items;
	QComboBox *combo = selector();
	for (int index = 0; combo && index < combo->count(); index++)
		items << combo->itemText(index);
	return items;
}

void SettingsWindow::addLoadout(const std::string &name, std::vector<ProgramEntry> programs)
{
	// Changes the configuration in memory only and saves nothing. Tests call it before open(), so
	// that the window starts from it.
	config.loadouts.push_back({name, std::move(programs)});
}

std::vector<std::string> SettingsWindow::loadoutNames() const
{
	std::vector<std::string> names;
	for (const Loadout &loadout : config.loadouts)
		names.push_back(loadout.name);
	return names;
}

std::function<void(QWidget *)> pickFile(const QString &path, std::function<void()> whenChosen)
{
	// Path and callback are copied into the returned function, because it runs later, when the
	// dialog is already open.
	return [path, whenChosen](QWidget *window) {
		auto *dialog = qobject_cast<QFileDialog *>(window);
		ASSERT_NE(dialog, nullptr) << "not a file dialog";
		EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("All Files (*)")});
		EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
		EXPECT_EQ(dialog->parentWidget(), settingsWindow);
		// Connected before Open is clicked, or the signal would be missed.
		if (whenChosen)
			QObject::connect(dialog, &QFileDialog::fileSelected, whenChosen);
		// These object names belong to Qt's own dialog, so the lookup fails if the system's native
		// one is used.
		auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
		ASSERT_NE(name, nullptr) << "the dialog has no file name field";
		name->setText(path);
		auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
		ASSERT_NE(buttons, nullptr) << "the dialog has no buttons";
		ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
		buttons->button(QDialogButtonBox::Open)->click();
	};
}
