#pragma once

#include "config/config.hpp"

#include <QWidget>

struct LaunchOutcome;
struct LaunchSummary;
class ElidingLabel;
class QCheckBox;
class QCloseEvent;
class QPoint;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;

// The settings window opened from the Tools menu. It edits a draft of the configuration: nothing of it reaches the
// saved configuration, which the hotkeys, the dock and the triggers use, until Save copies the whole draft in.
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
	void onRenameLoadout();
	void onLoadoutMenu(const QPoint &position);
	void onLoadoutTriggers();
	void onStatesMayHaveChanged();
	void onProgramMenu(const QPoint &position);
	void onSavedConfigChanged();
	void onLaunchOutcome(const LaunchOutcome &outcome);

private:
	// Takes a new draft from the saved configuration and shows it.
	void takeSavedConfig();
	// The saved configuration as the window compares with it: the current loadout as the selector shows it.
	Config savedAsShown() const;
	// Fills the check boxes, the selector and the rows from the draft.
	void showDraft();
	// Rebuilds the rows from the selected loadout of the draft.
	void refreshProgramList();
	// The draft's loadout at the selector's place, or null.
	Loadout *selectedLoadout();
	// Moves the selected entry by one place; the selection follows it.
	void moveSelectedProgram(int step);
	// The draft with the check boxes and the selector as they are now: what Save writes.
	Config windowState() const;
	bool hasUnsavedChanges() const;
	// Copies the draft into the configuration and saves it; false, after telling the user, when that failed.
	bool saveWindow();
	// The focus goes from the list through the rows' check boxes to the buttons below.
	void chainRowFocus();
	// "Ending N programs" until they have ended, then "Ended N programs".
	void showEnding(std::size_t count);
	void showNotice(const QString &text);
	// Shows what the launch came to, and keeps it current as its outcome changes.
	void showLaunch(const LaunchSummary &summary);

	static constexpr const char *windowPlaceFile = "settings-window.geometry";

	Config draft;
	// The saved configuration the draft is measured against: taken with it, and again when it changes elsewhere.
	Config baseline;
	int configListener = 0;
	int outcomeListener = 0;
	// The launch the summary line tells of; 0 while it tells of something else.
	std::uint64_t shownLaunch = 0;
	bool saving = false;
	bool askBeforeClosing = true;

	QLabel *fileNoticeLabel;
	ElidingLabel *summaryLabel;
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
