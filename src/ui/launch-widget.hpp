#pragma once

#include <QDialog>

class QComboBox;

// The start-up prompt that asks which loadout to launch.
class LaunchWidget : public QDialog
{
	Q_OBJECT

public:
	explicit LaunchWidget(QWidget *parent = nullptr);
};

// The prompt of this run, created by the first showLaunchPrompt.
extern LaunchWidget *launchPrompt;

// Shows the prompt without blocking and returns at once.
void showLaunchPrompt();
