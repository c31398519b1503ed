// What the settings window holds that is not saved yet, and the question before it is closed with it.
#include "settings-widget.hpp"
#include "program-list-item.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "launch/program-state.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// "1 program", "2 programs", "0 programs".
static QString programCount(std::size_t count)
{
	return count == 1 ? QStringLiteral("1 program") : QStringLiteral("%1 programs").arg(count);
}

static bool ticksDiffer(const std::vector<bool> &ticks, const Loadout &loadout)
{
	for (std::size_t index = 0; index < ticks.size() && index < loadout.programs.size(); index++) {
		if (ticks[index] != loadout.programs[index].minimized)
			return true;
	}
	return false;
}

bool SettingsWidget::hasUnsavedChanges()
{
	const Config &config = Config::instance();
	if (enabledCheckBox->isChecked() != config.enabled || askOnLaunchCheckBox->isChecked() != config.askToLaunch ||
	    autocloseCheckBox->isChecked() != config.autoclose || loadoutCombo->currentText() != openedOnLoadout)
		return true;
	if (const Loadout *loadout = selectedLoadout(); loadout && ticksDiffer(rowTicks(), *loadout))
		return true;
	for (const auto &[index, ticks] : keptTicks) {
		if (static_cast<std::size_t>(index) < config.loadouts.size() &&
		    ticksDiffer(ticks, config.loadouts[index]))
			return true;
	}
	return false;
}

void SettingsWidget::takeTicksIntoConfig()
{
	std::vector<Loadout> &loadouts = Config::instance().loadouts;
	keptTicks[shownLoadout] = rowTicks();
	for (const auto &[index, ticks] : keptTicks) {
		if (index < 0 || static_cast<std::size_t>(index) >= loadouts.size())
			continue;
		std::vector<ProgramEntry> &programs = loadouts[index].programs;
		for (std::size_t row = 0; row < ticks.size() && row < programs.size(); row++)
			programs[row].minimized = ticks[row];
	}
	keptTicks.clear();
}

void SettingsWidget::forgetTicksOf(int loadoutIndex)
{
	std::map<int, std::vector<bool>> moved;
	for (auto &[index, ticks] : keptTicks) {
		if (index != loadoutIndex)
			moved[index > loadoutIndex ? index - 1 : index] = std::move(ticks);
	}
	keptTicks = std::move(moved);
	if (shownLoadout == loadoutIndex)
		shownLoadout = -1;
	else if (shownLoadout > loadoutIndex)
		shownLoadout--;
}

void SettingsWidget::chainRowFocus()
{
	QWidget *previous = programList;
	for (int index = 0; index < programList->count(); index++) {
		auto *row = qobject_cast<ProgramListItem *>(programList->itemWidget(programList->item(index)));
		if (!row)
			continue;
		setTabOrder(previous, row->minimizedCheckBox);
		previous = row->minimizedCheckBox;
	}
	setTabOrder(previous, addProgramButton);
}

void SettingsWidget::closeWithoutAsking()
{
	askBeforeClosing = false;
	close();
}

void SettingsWidget::closeEvent(QCloseEvent *event)
{
	if (!askBeforeClosing || !hasUnsavedChanges()) {
		event->accept();
		return;
	}
	QMessageBox box(this);
	box.setWindowTitle(QStringLiteral("Quickmuster Settings"));
	box.setText(QStringLiteral("The settings have changes that are not saved."));
	box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
	box.setDefaultButton(QMessageBox::Save);
	switch (box.exec()) {
	case QMessageBox::Save:
		// A failed save keeps the window open.
		if (saveWindow())
			event->accept();
		else
			event->ignore();
		break;
	case QMessageBox::Discard:
		keptTicks.clear();
		event->accept();
		break;
	default:
		event->ignore();
		break;
	}
}

void SettingsWidget::onStatesMayHaveChanged()
{
	// While the started programs cannot be recorded, one line at the top says so; it is made when first needed.
	const QString problemText = QString::fromStdString(recordingProblem());
	auto *problem = findChild<QLabel *>(QStringLiteral("recordingProblem"));
	if (!problem && !problemText.isEmpty()) {
		problem = new QLabel(this);
		problem->setObjectName(QStringLiteral("recordingProblem"));
		problem->setTextFormat(Qt::PlainText);
		problem->setWordWrap(true);
		static_cast<QVBoxLayout *>(layout())->insertWidget(1, problem);
	}
	if (problem) {
		problem->setText(problemText);
		problem->setVisible(!problemText.isEmpty());
	}
	if (const Loadout *loadout = selectedLoadout()) {
		const std::vector<EntryStatus> statuses = entryStatuses(*loadout);
		for (int index = 0; index < programList->count(); index++) {
			auto *row = qobject_cast<ProgramListItem *>(programList->itemWidget(programList->item(index)));
			if (row && static_cast<std::size_t>(index) < statuses.size())
				row->showStatus(statuses[static_cast<std::size_t>(index)]);
		}
	}
	if (ending && !programsBeingEnded()) {
		ending = false;
		summaryLabel->setText(QStringLiteral("Ended %1").arg(programCount(endingCount)));
	}
}

void SettingsWidget::showEnding(std::size_t count)
{
	endingCount = count;
	ending = true;
	summaryLabel->setText(QStringLiteral("Ending %1").arg(programCount(count)));
	summaryLabel->show();
	onStatesMayHaveChanged();
}
