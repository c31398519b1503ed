#pragma once

#include <QString>
#include <QWidget>

struct EntryStatus;
struct ProgramEntry;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class StateLabel;

// One row of the settings window's program list: the program's file name and its "minimised" tick.
class ProgramListItem : public QWidget {
	Q_OBJECT

public:
	ProgramListItem(const QString &path, bool minimized, QWidget *parent);

	// Shows the entry's own name instead of the file name, and a disabled entry greyed out.
	void showEntry(const ProgramEntry &entry);
	// Shows what the entry is doing, with a failure's reason in words also as the row's tool tip. A state too long
	// for the row is elided, with the whole text as its tool tip.
	void showStatus(const EntryStatus &status);

	// The full path the row was built with, shown as its tool tip.
	QString filePath;
	// The list's entry that holds the row: screen readers see the entry, not the row, so it tells the state.
	QListWidgetItem *listEntry = nullptr;

private:
	QLabel *nameLabel;
	StateLabel *stateLabel;
	QLabel *minimizedLabel;

public:
	QCheckBox *minimizedCheckBox;
};

// Appends a row for the entry to the list in a new entry of 30 pixels' height; filePath is the text it stands for.
void placeProgramRow(QListWidget *programList, const QString &filePath, const ProgramEntry &entry);
