#pragma once

#include "config/config.hpp"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Edits one entry of a loadout: its program file, the name shown for it, its arguments, its delay, what makes it ready
// for the entries after it and how long that may take, and whether it is enabled, kept running, restarted and
// (Windows) started hidden. OK takes the fields into the entry; a file that does
// not exist is refused inline.
class ProgramEntryDialog : public QDialog {
	Q_OBJECT

public:
	ProgramEntryDialog(const ProgramEntry &entry, QWidget *parent);

	// The entry as the fields have it, after OK.
	const ProgramEntry &entry() const { return edited; }

private slots:
	void onBrowse();
	void onOk();

private:
	void followFileKind(const QString &path);
	void followReadyCheck();

	ProgramEntry edited;
	QString originalPath;
	QLineEdit *pathField;
	QPushButton *browseButton;
	QLineEdit *nameField;
	QLineEdit *argumentsField;
	QDoubleSpinBox *delayField;
	double shownDelay = 0;
	QCheckBox *enabledCheckBox;
	QCheckBox *keepRunningCheckBox;
	QCheckBox *hiddenCheckBox = nullptr; // only where the system can start a program hidden
	QComboBox *restartField;
	int shownRestart = 0;
	QComboBox *waitUntilField;
	QSpinBox *readyValueField; // the port, or the seconds
	QSpinBox *readyTimeoutField;
	QLabel *errorLabel;
};
