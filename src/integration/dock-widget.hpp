#pragma once

#include <QWidget>

struct LaunchOutcome;
struct QuitOutcome;
class ElidingLabel;
class QComboBox;
class QListWidget;
class QPushButton;

// The "Quickmuster" dock: the saved current loadout's selector, its programs with what each is doing, and "Launch" and
// "Quit", and a line that tells what the last launch came to. It follows the saved configuration as it changes; its
// states are kept current only while it is shown. Its widgets are made when it is first shown.
class DockWidget : public QWidget {
	Q_OBJECT

public:
	explicit DockWidget(QWidget *parent = nullptr);
	~DockWidget() override;

	// Fills the selector and the list from the saved configuration anew.
	void refresh();

protected:
	bool event(QEvent *event) override;
	bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
	void onLoadoutChosen(int index);
	void onLaunch();
	void onQuit();
	void onStatesMayHaveChanged();
	void onLaunchOutcome(const LaunchOutcome &outcome);
	void onQuitOutcome(const QuitOutcome &outcome);

private:
	void build();

	QComboBox *loadoutCombo = nullptr;
	QListWidget *programList = nullptr;
	QPushButton *launchButton = nullptr;
	QPushButton *quitButton = nullptr;
	// What the last launch came to, wherever it was asked for: "Stream: Started 2, already running 0, failed 0".
	ElidingLabel *statusLine = nullptr;
	int configListener = 0;
	int outcomeListener = 0;
	int quitListener = 0;
};
