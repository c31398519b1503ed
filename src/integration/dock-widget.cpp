#include "dock-widget.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/program-state.hpp"
#include "ui/plain-tool-tip.hpp"
#include "ui/program-state-text.hpp"
#include "ui/state-watch.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

DockWidget::DockWidget(QWidget *parent) : QWidget(parent)
{
	setObjectName(QStringLiteral("quickmusterDock"));
	QVBoxLayout *layout = new QVBoxLayout(this);
	loadoutCombo = new QComboBox(this);
	loadoutCombo->setAccessibleName(QStringLiteral("Loadout"));
	layout->addWidget(loadoutCombo);
	programList = new QListWidget(this);
	programList->setAccessibleName(QStringLiteral("Programs"));
	programList->setSelectionMode(QAbstractItemView::NoSelection);
	layout->addWidget(programList);
	QHBoxLayout *buttons = new QHBoxLayout();
	launchButton = new QPushButton(QStringLiteral("Launch"), this);
	launchButton->setToolTip(QStringLiteral("Launch the loadout"));
	quitButton = new QPushButton(QStringLiteral("Quit"), this);
	quitButton->setToolTip(QStringLiteral("Quit the programs Quickmuster launched"));
	buttons->addWidget(launchButton);
	buttons->addWidget(quitButton);
	layout->addLayout(buttons);

	new StateWatch(this, [this] { onStatesMayHaveChanged(); });

	connect(loadoutCombo, QOverload<int>::of(&QComboBox::activated), this, &DockWidget::onLoadoutChosen);
	connect(launchButton, &QAbstractButton::clicked, this, &DockWidget::onLaunch);
	connect(quitButton, &QAbstractButton::clicked, this, &DockWidget::onQuit);
}

void DockWidget::refresh()
{
	const Config &config = Config::instance();
	loadoutCombo->clear();
	for (const Loadout &loadout : config.loadouts)
		loadoutCombo->addItem(QString::fromStdString(loadout.name));
	if (const Loadout *current = Config::instance().findLoadout(config.currentLoadout))
		loadoutCombo->setCurrentIndex(static_cast<int>(current - config.loadouts.data()));
	onStatesMayHaveChanged();
}

void DockWidget::showEvent(QShowEvent *event)
{
	QWidget::showEvent(event);
	refresh();
}

// Choosing a loadout here makes it the current one, as the launch prompt's choice does; it is saved with the next
// save of the configuration.
void DockWidget::onLoadoutChosen(int index)
{
	Config &config = Config::instance();
	if (index >= 0 && static_cast<std::size_t>(index) < config.loadouts.size())
		config.currentLoadout = config.loadouts[index].name;
	onStatesMayHaveChanged();
}

void DockWidget::onLaunch()
{
	const int index = loadoutCombo->currentIndex();
	if (index >= 0)
		launchLoadoutAtSummarized(static_cast<std::size_t>(index));
	onStatesMayHaveChanged();
}

void DockWidget::onQuit()
{
	closeLaunchedPrograms();
	onStatesMayHaveChanged();
}

void DockWidget::onStatesMayHaveChanged()
{
	// While the started programs cannot be recorded, one line at the top says so; it is made when first needed.
	const QString problemText = QString::fromStdString(recordingProblem());
	auto *problem = findChild<QLabel *>(QStringLiteral("recordingProblem"));
	if (!problem && !problemText.isEmpty()) {
		problem = new QLabel(this);
		problem->setObjectName(QStringLiteral("recordingProblem"));
		problem->setTextFormat(Qt::PlainText);
		problem->setWordWrap(true);
		static_cast<QVBoxLayout *>(layout())->insertWidget(0, problem);
	}
	if (problem) {
		problem->setText(problemText);
		problem->setVisible(!problemText.isEmpty());
	}
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	const int index = loadoutCombo->currentIndex();
	if (index < 0 || static_cast<std::size_t>(index) >= loadouts.size()) {
		programList->clear();
		return;
	}
	const Loadout &loadout = loadouts[index];
	while (programList->count() > static_cast<int>(loadout.programs.size()))
		delete programList->item(programList->count() - 1);
	const std::vector<EntryStatus> statuses = entryStatuses(loadout);
	for (std::size_t entry = 0; entry < loadout.programs.size(); entry++) {
		if (static_cast<int>(entry) >= programList->count())
			programList->addItem(QString());
		const EntryStatus &status = statuses[entry];
		const QString text = QString::fromStdString(loadout.programs[entry].shownName()) +
				     QStringLiteral(" — ") + programStateText(status);
		QListWidgetItem *item = programList->item(static_cast<int>(entry));
		if (item->text() != text)
			item->setText(text);
		item->setToolTip(plainToolTip(QString::fromStdString(loadout.programs[entry].path + "/" +
								     loadout.programs[entry].executable)));
	}
}
