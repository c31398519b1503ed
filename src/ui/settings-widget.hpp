#pragma once

#include <QWidget>

#include <vector>

struct Loadout;
class QCheckBox;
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

private:
	// Rebuilds the rows from the selected loadout; ticks not saved are dropped.
	void refreshProgramList();
	// The loadout at the selector's place in the list, or null.
	Loadout *selectedLoadout();
	// Moves the selected entry by one place, with its row's unsaved tick; the selection follows it.
	void moveSelectedProgram(int step);
	std::vector<bool> rowTicks();
	void rebuildRows(const std::vector<bool> &ticks, int current);

	QLabel *fileNoticeLabel;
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
};
