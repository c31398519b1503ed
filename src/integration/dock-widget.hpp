#pragma once

#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;

// The "Quickmuster" dock: the current loadout's selector, its programs with what each is doing, and "Launch" and
// "Quit". Its states are kept current only while it is shown.
class DockWidget : public QWidget {
	Q_OBJECT

public:
	explicit DockWidget(QWidget *parent = nullptr);

	// Fills the selector and the list from the configuration anew.
	void refresh();

protected:
	// Shown again, it fills its selector anew; StateWatch keeps the states current while it is shown.
	void showEvent(QShowEvent *event) override;

private slots:
	void onLoadoutChosen(int index);
	void onLaunch();
	void onQuit();
	void onStatesMayHaveChanged();

private:
	QComboBox *loadoutCombo;
	QListWidget *programList;
	QPushButton *launchButton;
	QPushButton *quitButton;
};
