/*
 * Builds the settings window and fills its list of programs. The constructor creates the controls,
 * connects them to the slots, takes a draft from the saved configuration and only then registers
 * its two listeners. Edits to loadouts and programs go straight into the draft, while the three
 * option check boxes and the selector are read when the window's state is compared or saved.
 * Changing the selected loadout rebuilds the rows, and each row's check box writes back into the
 * draft by index. The destructor gives the listeners back and clears the shared window pointer.
 */
#include "settings-widget.hpp"
#include "eliding-label.hpp"
#include "launch-outcomes.hpp"
#include "locale-texts.hpp"
#include "left-double-click.hpp"
#include "module-constants.hpp"
#include "program-list-item.hpp"
#include "settings-window-pointer.hpp"
#include "state-watch.hpp"
#include "window-place.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

SettingsWidget::SettingsWidget(QWidget *parent) : QWidget(parent)
{
	// Lets closeSettingsWindowWithoutAsking reach this window; the destructor sets it back to
	// null.
	settingsWindow = this;
	setWindowTitle(localeText("Settings.Title", "Quickmuster Settings"));
	setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

	QVBoxLayout *layout = new QVBoxLayout(this);
	Config &config = Config::instance();
	// What loading found wrong with config.json, so that no one saves over it unawares; a copy kept of it is told
	// once.
	const std::string notice = config.fileNotice.empty() ? config.copyNotice : config.fileNotice;
	// The notice is a copy, so clearing the source here does not empty the label. A file notice is
	// not cleared and shows again in a later window while Config still holds it.
	config.copyNotice.clear();
	fileNoticeLabel = new QLabel(shownConfigNotice(notice), this);
	// Plain text keeps characters such as "<" in a path or message from being read as markup.
	fileNoticeLabel->setTextFormat(Qt::PlainText);
	fileNoticeLabel->setWordWrap(true);
	fileNoticeLabel->setVisible(!notice.empty());
	// This label has to stay the layout's first item: onStatesMayHaveChanged puts the recording
	// problem line at place 1, directly below it.
	layout->addWidget(fileNoticeLabel);
	enabledCheckBox = new QCheckBox(localeText("Settings.Enable", "Enable Quickmuster"), this);
	layout->addWidget(enabledCheckBox);
	layout->addSpacing(10);
	loadoutLabel = new QLabel(localeText("Settings.Loadout", "Loadout:"), this);
	layout->addWidget(loadoutLabel);

	// The two pairs of "Add" and "Remove" look alike; their accessible names tell them apart.
	loadoutRow = new QHBoxLayout();
	loadoutCombo = new QComboBox(this);
	// Tells a screen reader which label names the selector.
	loadoutLabel->setBuddy(loadoutCombo);
	addLoadoutButton = new QPushButton(localeText("Settings.AddLoadout", "Add"), this);
	// 60 and 80 pixels as the smallest look; wider where a larger font needs it.
	addLoadoutButton->setMaximumWidth(qMax(60, addLoadoutButton->sizeHint().width()));
	addLoadoutButton->setAccessibleName(localeText("Settings.AddLoadout.Name", "Add loadout"));
	removeLoadoutButton = new QPushButton(localeText("Settings.RemoveLoadout", "Remove"), this);
	// A size hint of 50 gives a maximum of 80; a hint of 95 gives 95, so the text is not cut off.
	removeLoadoutButton->setMaximumWidth(qMax(80, removeLoadoutButton->sizeHint().width()));
	removeLoadoutButton->setAccessibleName(localeText("Settings.RemoveLoadout.Name", "Remove loadout"));
	loadoutRow->addWidget(loadoutCombo);
	loadoutRow->addWidget(addLoadoutButton);
	loadoutRow->addWidget(removeLoadoutButton);
	// When streaming or recording starts: a dialog of its own, so the row keeps the selector wide.
	triggersButton = new QPushButton(localeText("Settings.Triggers", "Triggers"), this);
	triggersButton->setAccessibleName(localeText("Settings.Triggers.Name", "Loadout triggers"));
	loadoutRow->addWidget(triggersButton);
	layout->addLayout(loadoutRow);

	// A rename goes through the selector itself: its context menu or a double click on it.
	loadoutCombo->setContextMenuPolicy(Qt::CustomContextMenu);
	// The position arrives in the selector's own coordinates, and onLoadoutMenu maps it to the
	// screen from there.
	connect(loadoutCombo, &QWidget::customContextMenuRequested, this, &SettingsWidget::onLoadoutMenu);
	// The overload is named because Qt 5 has a second signal of this name that carries a QString.
	// The selector is still empty here, so connecting it this early starts no rebuild before the
	// list exists.
	connect(loadoutCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&SettingsWidget::refreshProgramList);
	connect(addLoadoutButton, &QAbstractButton::clicked, this, &SettingsWidget::onAddLoadoutClicked);
	connect(removeLoadoutButton, &QAbstractButton::clicked, this, &SettingsWidget::onRemoveLoadoutClicked);
	connect(triggersButton, &QAbstractButton::clicked, this, &SettingsWidget::onLoadoutTriggers);

	// Row i stands for entry i of the selected loadout. The slots turn the current row straight
	// into an index, so the list must not be sorted or filtered on its own.
	programList = new QListWidget(this);
	programList->setAccessibleName(localeText("Settings.Programs.Name", "Programs"));
	layout->addWidget(programList);

	QHBoxLayout *programRow = new QHBoxLayout();
	addProgramButton = new QPushButton(localeText("Settings.AddProgram", "Add"), this);
	addProgramButton->setAccessibleName(localeText("Settings.AddProgram.Name", "Add program"));
	removeProgramButton = new QPushButton(localeText("Settings.RemoveProgram", "Remove"), this);
	removeProgramButton->setAccessibleName(localeText("Settings.RemoveProgram.Name", "Remove program"));
	programRow->addWidget(addProgramButton);
	programRow->addWidget(removeProgramButton);
	layout->addLayout(programRow);

	// The launch order is the list's order.
	QHBoxLayout *entryRow = new QHBoxLayout();
	editProgramButton = new QPushButton(localeText("Settings.EditProgram", "Edit"), this);
	editProgramButton->setAccessibleName(localeText("Settings.EditProgram.Name", "Edit program"));
	moveUpButton = new QPushButton(localeText("Settings.MoveUp", "Up"), this);
	moveUpButton->setAccessibleName(localeText("Settings.MoveUp.Name", "Move program up"));
	moveDownButton = new QPushButton(localeText("Settings.MoveDown", "Down"), this);
	moveDownButton->setAccessibleName(localeText("Settings.MoveDown.Name", "Move program down"));
	entryRow->addWidget(editProgramButton);
	entryRow->addWidget(moveUpButton);
	entryRow->addWidget(moveDownButton);
	layout->addLayout(entryRow);
	layout->addSpacing(10);

	QHBoxLayout *flagRow = new QHBoxLayout();
	// Neither this check box nor the autoclose one has a slot; windowState reads them when it is
	// needed.
	askOnLaunchCheckBox = new QCheckBox(localeText("Settings.AskOnLaunch", "Ask on launch"), this);
	// Only Windows tells programs from other files by ".exe"; elsewhere autoclose ends what it started.
	autocloseCheckBox = new QCheckBox(
		canStartMinimized() ? localeText("Settings.AutocloseExe", "Autoclose (only for .exe)")
				    : localeText("Settings.AutocloseStarted", "Autoclose (programs it started)"),
		this);
	flagRow->addWidget(askOnLaunchCheckBox);
	flagRow->addWidget(autocloseCheckBox);
	layout->addLayout(flagRow);
	layout->addSpacing(10);

	QHBoxLayout *appsRow = new QHBoxLayout();
	launchAppsButton = new QPushButton(localeText("Settings.LaunchApps", "Launch Apps"), this);
	quitAppsButton = new QPushButton(localeText("Settings.QuitApps", "Quit Apps"), this);
	appsRow->addWidget(launchAppsButton);
	appsRow->addWidget(quitAppsButton);
	layout->addLayout(appsRow);

	// What "Launch Apps" and "Quit Apps" did, once they are used.
	summaryLabel = new ElidingLabel(this);
	// showLaunch and showEnding make it visible; until then it takes no room in the layout.
	summaryLabel->hide();
	layout->addWidget(summaryLabel);

	QHBoxLayout *windowRow = new QHBoxLayout();
	saveButton = new QPushButton(localeText("Settings.Save", "Save"), this);
	closeButton = new QPushButton(localeText("Settings.Close", "Close"), this);
	windowRow->addWidget(saveButton);
	windowRow->addWidget(closeButton);
	layout->addLayout(windowRow);
	layout->addSpacing(10);

	const QString credit =
		localeText("Settings.Credit", "Version %1 by %2")
			.arg(QString::fromStdString(pluginVersion), QString::fromStdString(pluginAuthor));
	// The credit goes into rich text, so it is escaped first; otherwise a "<" or "&" in it would
	// be read as markup.
	const QString link =
		QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromStdString(projectUrl), credit.toHtmlEscaped());
	creditLabel = new QLabel(link, this);
	// Makes the label open the link itself instead of only emitting linkActivated.
	creditLabel->setOpenExternalLinks(true);
	creditLabel->setCursor(Qt::PointingHandCursor);
	layout->addWidget(creditLabel);

	// Escape closes as Close does; Delete in the list removes the selected entry as "Remove" does.
	new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &SettingsWidget::onClose);
	// The context limits the key to focus in the list or in one of its rows' check boxes, so
	// Delete pressed elsewhere in the window removes no program.
	new QShortcut(QKeySequence::Delete, programList, this, &SettingsWidget::onDeleteProgram,
		      Qt::WidgetWithChildrenShortcut);
	// Takes the tooltips from the accessible names, so it has to come after all of those are set.
	for (QPushButton *button : {addLoadoutButton, removeLoadoutButton, triggersButton, addProgramButton,
				    removeProgramButton, editProgramButton, moveUpButton, moveDownButton})
		button->setToolTip(button->accessibleName());

	// The rows' states are kept current only while the window is shown.
	new StateWatch(this, [this] { onStatesMayHaveChanged(); });
	programList->setContextMenuPolicy(Qt::CustomContextMenu);
	connect(programList, &QWidget::customContextMenuRequested, this, &SettingsWidget::onProgramMenu);

	connect(saveButton, &QAbstractButton::clicked, this, &SettingsWidget::onSave);
	connect(closeButton, &QAbstractButton::clicked, this, &SettingsWidget::onClose);
	connect(addProgramButton, &QAbstractButton::clicked, this, &SettingsWidget::onAddProgram);
	connect(removeProgramButton, &QAbstractButton::clicked, this, &SettingsWidget::onDeleteProgram);
	connect(editProgramButton, &QAbstractButton::clicked, this, &SettingsWidget::onEditProgram);
	// The slot ignores the item passed and edits the current row, which the first press of the
	// double click has already set.
	connect(programList, &QListWidget::itemDoubleClicked, this, &SettingsWidget::onEditProgram);
	takeOnlyLeftDoubleClicks(programList);
	connect(moveUpButton, &QAbstractButton::clicked, this, &SettingsWidget::onMoveProgramUp);
	connect(moveDownButton, &QAbstractButton::clicked, this, &SettingsWidget::onMoveProgramDown);
	connect(launchAppsButton, &QAbstractButton::clicked, this, &SettingsWidget::onLaunchApps);
	connect(quitAppsButton, &QAbstractButton::clicked, this, &SettingsWidget::onQuitApps);

	// Needs every control above to exist, since it fills them and rebuilds the rows. It comes
	// before the listeners because onSavedConfigChanged compares the window with the baseline set
	// here.
	takeSavedConfig();
	configListener = Config::addChangeListener([this] { onSavedConfigChanged(); });
	outcomeListener = addLaunchOutcomeListener([this](const LaunchOutcome &outcome) { onLaunchOutcome(outcome); });
	resize(400, 550);
	// Comes after resize, so that 400 by 550 remains the size when no kept place can be restored.
	restoreWindowPlace(this, windowPlaceFile);
}

// Does nothing when no settings window exists.
void closeSettingsWindowWithoutAsking()
{
	if (settingsWindow)
		settingsWindow->closeWithoutAsking();
}

// Both listeners captured this object, so they must be removed before it is gone. The StateWatch
// is a child and gives back its own listener when the base class deletes it.
SettingsWidget::~SettingsWidget()
{
	Config::removeChangeListener(configListener);
	removeLaunchOutcomeListener(outcomeListener);
	settingsWindow = nullptr;
}

// Clearing the list also loses the current row, so callers that want a selection set it again
// afterwards. Without a selected loadout the list stays empty.
void SettingsWidget::refreshProgramList()
{
	programList->clear();
	const Loadout *loadout = selectedLoadout();
	if (!loadout)
		return;
	// The check boxes capture indexes and not pointers, because adding a loadout or program can
	// move the vectors' elements. For the second loadout's third row they are 1 and 2, so its tick
	// lands in draft.loadouts[1].programs[2].
	const std::size_t loadoutIndex = static_cast<std::size_t>(loadoutCombo->currentIndex());
	for (std::size_t index = 0; index < loadout->programs.size(); index++) {
		const ProgramEntry &entry = loadout->programs[index];
		placeProgramRow(programList, QString::fromStdString(entry.path + "/" + entry.executable), entry);
		// Takes the last item as the row just placed, which relies on placeProgramRow appending.
		auto *row = qobject_cast<ProgramListItem *>(
			programList->itemWidget(programList->item(programList->count() - 1)));
		// The rows are built anew whenever the entries change, so the places stay right.
		connect(row->minimizedCheckBox, &QCheckBox::toggled, this, [this, loadoutIndex, index](bool checked) {
			draft.loadouts[loadoutIndex].programs[index].minimized = checked;
		});
	}
	// The check boxes are new widgets, so the tab order has to be chained again, and the rows need
	// their states before the next timer tick.
	chainRowFocus();
	onStatesMayHaveChanged();
}
