#include "dock-widget.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "ui/eliding-label.hpp"
#include "ui/launch-outcomes.hpp"
#include "ui/launch-summary-text.hpp"
#include "ui/locale-texts.hpp"
#include "ui/plain-tool-tip.hpp"
#include "ui/program-state-text.hpp"
#include "ui/quit-outcomes.hpp"
#include "ui/recording-problem-line.hpp"
#include "ui/state-watch.hpp"

#include <QComboBox>
#include <QSignalBlocker>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

DockWidget::DockWidget(QWidget *parent) : QWidget(parent)
{
	setObjectName(QStringLiteral("quickmusterDock"));
}

// Qt polishes a widget just before it is first shown: the dock is added while the module loads, and most runs of OBS
// never show it.
bool DockWidget::event(QEvent *event)
{
	if (event->type() == QEvent::Polish && !loadoutCombo)
		build();
	return QWidget::event(event);
}

void DockWidget::build()
{
	QVBoxLayout *layout = new QVBoxLayout(this);
	loadoutCombo = new QComboBox(this);
	loadoutCombo->setAccessibleName(localeText("Dock.Loadout.Name", "Loadout"));
	layout->addWidget(loadoutCombo);
	programList = new QListWidget(this);
	programList->setAccessibleName(localeText("Dock.Programs.Name", "Programs"));
	programList->setSelectionMode(QAbstractItemView::NoSelection);
	layout->addWidget(programList);
	QHBoxLayout *buttons = new QHBoxLayout();
	launchButton = new QPushButton(localeText("Dock.Launch", "Launch"), this);
	launchButton->setToolTip(localeText("Dock.Launch.ToolTip", "Launch the loadout"));
	quitButton = new QPushButton(localeText("Dock.Quit", "Quit"), this);
	quitButton->setToolTip(localeText("Dock.Quit.ToolTip", "Quit the programs Quickmuster launched"));
	buttons->addWidget(launchButton);
	buttons->addWidget(quitButton);
	layout->addLayout(buttons);
	statusLine = new ElidingLabel(this);
	statusLine->hide();
	layout->addWidget(statusLine);

	new StateWatch(this, [this] { onStatesMayHaveChanged(); });
	// Rows are elided to the list's width instead of scrolling sideways.
	programList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	programList->viewport()->installEventFilter(this);

	connect(loadoutCombo, QOverload<int>::of(&QComboBox::activated), this, &DockWidget::onLoadoutChosen);
	connect(launchButton, &QAbstractButton::clicked, this, &DockWidget::onLaunch);
	connect(quitButton, &QAbstractButton::clicked, this, &DockWidget::onQuit);
	configListener = Config::addChangeListener([this] { refresh(); });
	outcomeListener = addLaunchOutcomeListener([this](const LaunchOutcome &outcome) { onLaunchOutcome(outcome); });
	if (const std::optional<LaunchOutcome> last = lastLaunchOutcome())
		onLaunchOutcome(*last);
	quitListener = addQuitOutcomeListener([this](const QuitOutcome &outcome) { onQuitOutcome(outcome); });
	const std::optional<QuitOutcome> quit = lastQuitOutcome();
	const std::optional<LaunchOutcome> launch = lastLaunchOutcome();
	if (quit && (!launch || quit->launchesBefore >= launch->summary.launchId))
		onQuitOutcome(*quit);
	refresh();
}

DockWidget::~DockWidget()
{
	if (!loadoutCombo)
		return;
	Config::removeChangeListener(configListener);
	removeLaunchOutcomeListener(outcomeListener);
	removeQuitOutcomeListener(quitListener);
}

void DockWidget::onQuitOutcome(const QuitOutcome &outcome)
{
	statusLine->showText(quitSummaryText(outcome.count, outcome.ended));
	statusLine->show();
}

// Only the latest launch: an older one whose outcome changes late does not replace it.
void DockWidget::onLaunchOutcome(const LaunchOutcome &outcome)
{
	const std::optional<LaunchOutcome> last = lastLaunchOutcome();
	if (last && last->summary.launchId != outcome.summary.launchId)
		return;

	statusLine->showText(QString::fromStdString(outcome.loadout.name) + QStringLiteral(": ") +
			     launchSummaryText(outcome.summary));
	statusLine->show();
}

// Each item holds its loadout's identity, so that a launch never goes to another loadout that took its place.
void DockWidget::refresh()
{
	if (!loadoutCombo)
		return;
	const Config &config = Config::instance();
	const QSignalBlocker quiet(loadoutCombo);
	loadoutCombo->clear();
	for (const Loadout &loadout : config.loadouts)
		loadoutCombo->addItem(QString::fromStdString(loadout.name),
				      QVariant::fromValue<qulonglong>(loadout.id));
	const auto current =
		std::find_if(config.loadouts.begin(), config.loadouts.end(),
			     [&config](const Loadout &loadout) { return loadout.name == config.currentLoadout; });
	if (current != config.loadouts.end())
		loadoutCombo->setCurrentIndex(static_cast<int>(current - config.loadouts.begin()));
	onStatesMayHaveChanged();
}

// The rows are fitted to the list's viewport, which its layout resizes after the dock itself.
bool DockWidget::eventFilter(QObject *watched, QEvent *event)
{
	if (watched == programList->viewport() && event->type() == QEvent::Resize)
		onStatesMayHaveChanged();
	return QWidget::eventFilter(watched, event);
}

static const Loadout *loadoutWithId(const Config &config, const QVariant &id)
{
	for (const Loadout &loadout : config.loadouts) {
		if (id.isValid() && loadout.id == id.value<qulonglong>())
			return &loadout;
	}
	return nullptr;
}

// Choosing a loadout here makes it the saved current one, as the launch prompt's choice does, so that the hotkeys and
// the dock agree.
void DockWidget::onLoadoutChosen(int index)
{
	Config &config = Config::instance();
	if (const Loadout *loadout = loadoutWithId(config, loadoutCombo->itemData(index))) {
		config.currentLoadout = loadout->name;
		// A failed save is in the log; the choice holds for this run.
		config.saveConfig();
	}
	onStatesMayHaveChanged();
}

void DockWidget::onLaunch()
{
	if (const Loadout *loadout = loadoutWithId(Config::instance(), loadoutCombo->currentData()))
		launchGivenLoadoutSummarized(*loadout);
	onStatesMayHaveChanged();
}

void DockWidget::onQuit()
{
	quitLaunchedPrograms();
	onStatesMayHaveChanged();
}

// The program's name is elided so that its state always shows.
void DockWidget::onStatesMayHaveChanged()
{
	showRecordingProblem(this, static_cast<QVBoxLayout *>(layout()), 0);
	const Loadout *loadout = loadoutWithId(Config::instance(), loadoutCombo->currentData());
	if (!loadout) {
		programList->clear();
		return;
	}
	while (programList->count() > static_cast<int>(loadout->programs.size()))
		delete programList->item(programList->count() - 1);
	const std::vector<EntryStatus> statuses = entryStatuses(*loadout);
	const QFontMetrics metrics = programList->fontMetrics();
	// What the item leaves for its text: a theme pads items by a few letters' width.
	const int room = programList->viewport()->width() - 4 * metrics.averageCharWidth() - 8;
	for (std::size_t entry = 0; entry < loadout->programs.size(); entry++) {
		if (static_cast<int>(entry) >= programList->count())
			programList->addItem(QString());
		const ProgramEntry &program = loadout->programs[entry];
		const QString name = QString::fromStdString(program.shownName());
		const QString state = QStringLiteral(" — ") + programStateText(statuses[entry]);
		const QString whole = name + state;
		const QString shownName =
			metrics.elidedText(name, Qt::ElideRight, std::max(room - metrics.horizontalAdvance(state), 0));
		// A state too long for the row by itself is cut last.
		const QString text = metrics.elidedText(shownName + state, Qt::ElideRight, room);
		QListWidgetItem *item = programList->item(static_cast<int>(entry));
		if (item->text() != text)
			item->setText(text);
		item->setToolTip(plainToolTip(whole + QStringLiteral("\n") +
					      QString::fromStdString(program.path + "/" + program.executable)));
	}
}
