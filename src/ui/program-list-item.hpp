#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QListWidget;

// One row of the settings window's program list: the program's file name and its "minimised" tick.
class ProgramListItem : public QWidget {
	Q_OBJECT

public:
	ProgramListItem(const QString &path, bool minimized, QWidget *parent);

	// The full path the row was built with; the window's handlers find the row's entry by it.
	QString filePath;

private:
	QLabel *nameLabel;

public:
	QCheckBox *minimizedCheckBox;
};

// Appends a row to the list in a new entry of 30 pixels' height.
void placeProgramRow(QListWidget *programList, const QString &filePath, bool minimized);
