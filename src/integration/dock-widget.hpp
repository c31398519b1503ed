#pragma once

#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;

// The "Quickmuster" dock: the current loadout's selector, its programs with what each is doing, and "Launch" and
// "Quit". Its states are kept current only while it is shown.
class DockWidget : public QWidget {
	Q_OBJECT

public:
	explicit DockWidget(QWidget *parent = nullptr);
	~DockWidget() override;

	// Fills the selector and the list from the configuration anew.
	void refresh();

protected:
	void showEvent(QShowEvent *event) override;
	void hideEvent(QHideEvent *event) override;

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
	// A file that comes or goes, and a delay counting down, change nothing anyone hears of: looked at again every
	// second while the dock is shown.
	QTimer *stateTimer;
	int stateListener = 0;
};
