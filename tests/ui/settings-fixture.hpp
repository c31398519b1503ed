#pragma once

#include "ui-fixture.hpp"
#include "widget-lookup.hpp"

#include "ui/program-list-item.hpp"
#include "ui/settings-widget.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <vector>

// The settings window opened through the Tools menu action, reached as a user (or a screen reader) reaches it.
class SettingsWindow : public UiTest {
protected:
	// Opens the window through the menu action; fails the test when it does not appear.
	SettingsWidget *open();
	// Closes the window as OBS's exit does, without the question about unsaved changes, and lets Qt delete it.
	void closeWindow();
	// Saves the window as Save does and opens it again: the saved configuration is then what the window held.
	void saveAndReopen();
	// Opens the selector's menu as a right click does and picks "Rename", then answers the name dialog of the
	// loadout "Stream"; a refused name must leave the dialog open with its error, and is then cancelled.
	void renameThroughMenu(const QString &name, bool refused = false);
	// Opens that row's menu as a right click does and picks Stop, which must be offered.
	void stopFromMenu(int row);
	// Opens the "Edit Program" dialog of that row as its button does, lets answer fill it in and presses OK.
	void editEntry(int row, const std::function<void(QWidget *)> &answer);

	QComboBox *selector() { return present(labelledBy<QComboBox>(window, QStringLiteral("Loadout:"))); }
	QListWidget *list() { return present(findNamed<QListWidget>(window, QStringLiteral("Programs"))); }
	QPushButton *button(const char *name)
	{
		return present(findNamed<QPushButton>(window, QString::fromUtf8(name)));
	}
	QCheckBox *checkBox(const char *text) { return present(findNamed<QCheckBox>(window, QString::fromUtf8(text))); }

	std::vector<ProgramListItem *> rows();
	// The file names the rows show, top to bottom.
	QStringList rowNames();
	// What the rows say each entry is doing, top to bottom.
	QStringList rowStates();
	QStringList selectorItems();

	void addLoadout(const std::string &name, std::vector<ProgramEntry> programs = {});
	std::vector<std::string> loadoutNames() const;

	// Null once the window is gone, so a test that closed it by mistake fails instead of crashing.
	QPointer<SettingsWidget> window;
};

// Picks the file in Qt's own open-file dialog as a user would: types its path and accepts. The dialog's caption and
// filter are checked on the way.
std::function<void(QWidget *)> pickFile(const QString &path, std::function<void()> whenChosen = {});
