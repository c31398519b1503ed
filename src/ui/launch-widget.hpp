#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// The start-up prompt that asks which loadout to launch; "Launch" makes the choice current, saves and launches it.
class LaunchWidget : public QDialog {
	Q_OBJECT

public:
	explicit LaunchWidget(QWidget *parent = nullptr);

private slots:
	void onLaunchClicked();
	void onCancelClicked();

private:
	QComboBox *loadoutCombo;
	QLabel *loadoutLabel;
	QPushButton *launchButton;
	QPushButton *skipButton;

	friend void showLaunchPrompt();
};

// The prompt of this run, created by the first showLaunchPrompt and afterwards only hidden.
extern LaunchWidget *launchPrompt;

// Shows the prompt, application-modal, without blocking; returns at once. Does nothing after the first call.
void showLaunchPrompt();
