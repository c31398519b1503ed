#pragma once

#include <QWidget>

#include <map>
#include <vector>

struct Loadout;
class QCheckBox;
class QCloseEvent;
class QPoint;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

// The settings window opened from the Tools menu. It edits the one Config in place; only Save writes it out.
class SettingsWidget : public QWidget {
	Q_OBJECT

public:
	explicit SettingsWidget(QWidget *parent = nullptr);
	~SettingsWidget() override;

	// Closes the window without asking about unsaved changes: OBS is exiting.
	void closeWithoutAsking();

protected:
	// Asks Save, Discard or Cancel when the window holds changes not saved yet.
	void closeEvent(QCloseEvent *event) override;

private slots:
	void onSave();
	void onClose();
	void onAddProgram();
	void onDeleteProgram();
	void onEditProgram();
	void onMoveProgramUp();
	void onMoveProgramDown();
	void onLaunchApps();
	void onQuitApps();
	void onAddLoadoutClicked();
	void onRemoveLoadoutClicked();
	void onLoadoutTriggers();
	void onStatesMayHaveChanged();
	void onProgramMenu(const QPoint &position);

private:
	// Rebuilds the rows from the selected loadout; ticks not saved are dropped.
	void refreshProgramList();
	// The loadout at the selector's place in the list, or null.
	Loadout *selectedLoadout();
	// Moves the selected entry by one place, with its row's unsaved tick; the selection follows it.
	void moveSelectedProgram(int step);
	std::vector<bool> rowTicks();
	void rebuildRows(const std::vector<bool> &ticks, int current);
	// Whether the check boxes, the selector or any row's tick, of the loadout shown or of one left, differ from
	// the configuration.
	bool hasUnsavedChanges();
	// Copies the window into the configuration and saves it; false, after telling the user, when that failed.
	bool saveWindow();
	// Copies the ticks of the rows and of the loadouts left into their entries.
	void takeTicksIntoConfig();
	// Forgets the kept ticks of the loadout at that place, which is going, and moves those after it up.
	void forgetTicksOf(int loadoutIndex);
	// The focus goes from the list through the rows' check boxes to the buttons below.
	void chainRowFocus();
	// "Ending N programs" until they have ended, then "Ended N programs".
	void showEnding(std::size_t count);

	// The unsaved ticks of loadouts the selector left, by their place in the list, and the place of the one shown.
	std::map<int, std::vector<bool>> keptTicks;
	int shownLoadout = -1;
	// The selector's text when the window opened: choosing another one is a change to save.
	QString openedOnLoadout;
	bool askBeforeClosing = true;

	QLabel *fileNoticeLabel;
	QLabel *summaryLabel;
	std::size_t endingCount = 0;
	bool ending = false;
	QCheckBox *enabledCheckBox;
	QComboBox *loadoutCombo;
	QListWidget *programList;
	QPushButton *addProgramButton;
	QPushButton *removeProgramButton;
	QPushButton *editProgramButton;
	QPushButton *moveUpButton;
	QPushButton *moveDownButton;
	QCheckBox *askOnLaunchCheckBox;
	QCheckBox *autocloseCheckBox;
	QPushButton *saveButton;
	QPushButton *closeButton;
	QPushButton *launchAppsButton;
	QLabel *creditLabel;
	QPushButton *quitAppsButton;
	QLabel *loadoutLabel;
	QHBoxLayout *loadoutRow;
	QPushButton *addLoadoutButton;
	QPushButton *removeLoadoutButton;
	QPushButton *triggersButton;
};
