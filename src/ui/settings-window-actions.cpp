#include "settings-widget.hpp"
#include "launch-summary-text.hpp"
#include "program-entry-dialog.hpp"
#include "program-list-item.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>

static ProgramListItem *rowOf(QListWidget *list, QListWidgetItem *item)
{
	return qobject_cast<ProgramListItem *>(list->itemWidget(item));
}

// The rows are built from the selected loadout's entries in order and change only together with them, so a row's
// place in the list is its entry's place in the loadout, however the entry spells its folder.
Loadout *SettingsWidget::selectedLoadout()
{
	std::vector<Loadout> &loadouts = Config::instance().loadouts;
	const int index = loadoutCombo->currentIndex();
	return index >= 0 && static_cast<std::size_t>(index) < loadouts.size() ? &loadouts[index] : nullptr;
}

void SettingsWidget::onAddProgram()
{
	const QString fileName = QFileDialog::getOpenFileName(this, QStringLiteral("Select Program"), QString(),
							      QString::fromUtf8(programFileFilter()));
	if (fileName.isEmpty())
		return;

	const QFileInfo file(fileName);
	if (!file.exists() || !file.isReadable()) {
		QMessageBox::warning(this, QStringLiteral("Error"),
				     QStringLiteral("Selected file does not exist or is not readable"));
		return;
	}
	Loadout *loadout = selectedLoadout();
	if (!loadout) {
		QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("No loadout selected"));
		return;
	}

	loadout->programs.push_back({file.absolutePath().toStdString(), file.fileName().toStdString(), false});
	placeProgramRow(programList, fileName, loadout->programs.back());
}

void SettingsWidget::onDeleteProgram()
{
	QListWidgetItem *item = programList->currentItem();
	if (!item || !rowOf(programList, item))
		return;

	const int index = programList->row(item);
	if (Loadout *loadout = selectedLoadout()) {
		std::vector<ProgramEntry> &programs = loadout->programs;
		if (static_cast<std::size_t>(index) < programs.size())
			programs.erase(programs.begin() + index);
	}
	delete item;
}

std::vector<bool> SettingsWidget::rowTicks()
{
	std::vector<bool> ticks;
	for (int index = 0; index < programList->count(); index++) {
		const ProgramListItem *row = rowOf(programList, programList->item(index));
		ticks.push_back(row && row->minimizedCheckBox->isChecked());
	}
	return ticks;
}

// Rows hold widgets that QListWidget cannot move or change, so after an entry changed the rows are built anew, each
// with the tick it had.
void SettingsWidget::rebuildRows(const std::vector<bool> &ticks, int current)
{
	refreshProgramList();
	for (int index = 0; index < programList->count() && static_cast<std::size_t>(index) < ticks.size(); index++) {
		if (ProgramListItem *row = rowOf(programList, programList->item(index)))
			row->minimizedCheckBox->setChecked(ticks[index]);
	}
	programList->setCurrentRow(current);
}

void SettingsWidget::moveSelectedProgram(int step)
{
	Loadout *loadout = selectedLoadout();
	const int from = programList->currentRow();
	const int to = from + step;
	if (!loadout || from < 0 || to < 0 || static_cast<std::size_t>(to) >= loadout->programs.size())
		return;
	std::vector<bool> ticks = rowTicks();
	std::swap(loadout->programs[from], loadout->programs[to]);
	if (static_cast<std::size_t>(to) < ticks.size())
		std::vector<bool>::swap(ticks[from], ticks[to]);
	rebuildRows(ticks, to);
}

void SettingsWidget::onMoveProgramUp()
{
	moveSelectedProgram(-1);
}

void SettingsWidget::onMoveProgramDown()
{
	moveSelectedProgram(1);
}

void SettingsWidget::onEditProgram()
{
	Loadout *loadout = selectedLoadout();
	const int index = programList->currentRow();
	if (!loadout || index < 0 || static_cast<std::size_t>(index) >= loadout->programs.size() ||
	    !rowOf(programList, programList->currentItem()))
		return;

	ProgramEntryDialog dialog(loadout->programs[index], this);
	if (dialog.exec() != QDialog::Accepted)
		return;
	// The stored "minimised" flag changes only at Save, from the row's tick.
	const std::vector<bool> ticks = rowTicks();
	const bool storedFlag = loadout->programs[index].minimized;
	loadout->programs[index] = dialog.entry();
	loadout->programs[index].minimized = storedFlag;
	rebuildRows(ticks, index);
}

void SettingsWidget::onLaunchApps()
{
	const int index = loadoutCombo->currentIndex();
	const LaunchSummary summary = index >= 0 ? launchLoadoutAtSummarized(static_cast<std::size_t>(index))
						 : launchLoadoutSummarized(loadoutCombo->currentText().toStdString());
	if (summary.found) {
		ending = false;
		summaryLabel->setText(launchSummaryText(summary));
		summaryLabel->show();
	}
	onStatesMayHaveChanged();
}

void SettingsWidget::onQuitApps()
{
	const std::size_t count = programsToClose();
	closeLaunchedPrograms();
	showEnding(count);
}

// Start and Stop for the entry under the pointer, by the rules of "Launch Apps" and "Quit Apps".
void SettingsWidget::onProgramMenu(const QPoint &position)
{
	QListWidgetItem *item = programList->itemAt(position);
	const int loadoutIndex = loadoutCombo->currentIndex();
	if (!item || loadoutIndex < 0)
		return;
	const std::size_t entry = static_cast<std::size_t>(programList->row(item));
	QMenu menu(this);
	QAction *start = menu.addAction(QStringLiteral("Start"));
	QAction *stop = menu.addAction(QStringLiteral("Stop"));
	QAction *chosen = menu.exec(programList->viewport()->mapToGlobal(position));
	if (chosen == start) {
		ending = false;
		summaryLabel->setText(
			launchSummaryText(launchEntryAtSummarized(static_cast<std::size_t>(loadoutIndex), entry)));
		summaryLabel->show();
		onStatesMayHaveChanged();
	} else if (chosen == stop) {
		showEnding(closeEntryAt(static_cast<std::size_t>(loadoutIndex), entry));
	}
}

bool SettingsWidget::saveWindow()
{
	Config &config = Config::instance();
	config.enabled = enabledCheckBox->isChecked();
	config.askToLaunch = askOnLaunchCheckBox->isChecked();
	config.autoclose = autocloseCheckBox->isChecked();
	config.currentLoadout = loadoutCombo->currentText().toStdString();
	takeTicksIntoConfig();

	// Closing after a failed save would let the user believe the settings were kept; they are lost at exit.
	if (!config.saveConfig()) {
		const QString path = config.configFilePath();
		const QString where =
			path.isEmpty() ? QStringLiteral(": no configuration folder") : QStringLiteral(" to ") + path;
		QMessageBox::warning(this, QStringLiteral("Error"),
				     QStringLiteral("Settings could not be saved") + where);
		return false;
	}
	return true;
}

void SettingsWidget::onSave()
{
	// Everything the window held is saved now.
	if (saveWindow())
		closeWithoutAsking();
}

void SettingsWidget::onClose()
{
	close();
}
