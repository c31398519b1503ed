#include "settings-widget.hpp"
#include "chosen-program-path.hpp"
#include "quit-outcomes.hpp"
#include "launch-summary-text.hpp"
#include "locale-texts.hpp"
#include "program-file-filter.hpp"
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

Loadout *SettingsWidget::selectedLoadout()
{
	const int index = loadoutCombo->currentIndex();
	return index >= 0 && static_cast<std::size_t>(index) < draft.loadouts.size() ? &draft.loadouts[index] : nullptr;
}

void SettingsWidget::onAddProgram()
{
	const QStringList fileNames = QFileDialog::getOpenFileNames(
		this, localeText("Program.SelectTitle", "Select Program"), QString(), programFileFilterText());
	if (fileNames.isEmpty())
		return;
	Loadout *loadout = selectedLoadout();
	for (const QString &fileName : fileNames) {
		const QFileInfo file(fileName);
		if (!file.exists() || !file.isReadable()) {
			QMessageBox::warning(
				this, localeText("Error.Title", "Error"),
				localeText("Program.Unreadable", "Selected file does not exist or is not readable"));
			continue;
		}
		if (!loadout) {
			QMessageBox::warning(this, localeText("Error.Title", "Error"),
					     localeText("Error.NoLoadout", "No loadout selected"));
			return;
		}
		const QString stored = storedProgramPath(this, file.absoluteFilePath());
		if (stored.isEmpty())
			continue;
		const QFileInfo storedFile(stored);
		loadout->programs.push_back(
			{storedFile.absolutePath().toStdString(), storedFile.fileName().toStdString(), false});
	}
	// The new rows are selected and in view, so that Add is seen to have done something.
	const int first = programList->count();
	refreshProgramList();
	if (programList->count() > first) {
		programList->setCurrentRow(programList->count() - 1);
		programList->scrollToItem(programList->currentItem());
	}
}

void SettingsWidget::onDeleteProgram()
{
	Loadout *loadout = selectedLoadout();
	const int index = programList->currentRow();
	if (!loadout || index < 0 || static_cast<std::size_t>(index) >= loadout->programs.size())
		return;
	loadout->programs.erase(loadout->programs.begin() + index);
	refreshProgramList();
	programList->setCurrentRow(std::min(index, programList->count() - 1));
}

void SettingsWidget::moveSelectedProgram(int step)
{
	Loadout *loadout = selectedLoadout();
	const int from = programList->currentRow();
	const int to = from + step;
	if (!loadout || from < 0 || to < 0 || static_cast<std::size_t>(to) >= loadout->programs.size())
		return;
	std::swap(loadout->programs[from], loadout->programs[to]);
	refreshProgramList();
	programList->setCurrentRow(to);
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
	if (!loadout || index < 0 || static_cast<std::size_t>(index) >= loadout->programs.size())
		return;

	ProgramEntryDialog dialog(loadout->programs[index], this);
	if (dialog.exec() != QDialog::Accepted)
		return;
	// The "minimised" flag is the row's tick, which the dialog does not show.
	const bool minimized = loadout->programs[index].minimized;
	loadout->programs[index] = dialog.entry();
	loadout->programs[index].minimized = minimized;
	refreshProgramList();
	programList->setCurrentRow(index);
}

void SettingsWidget::onLaunchApps()
{
	// What the window shows, saved or not; with no loadout shown, the current one.
	const Loadout *loadout = selectedLoadout();
	const LaunchSummary summary = loadout ? launchGivenLoadoutSummarized(*loadout)
					      : launchLoadoutSummarized(loadoutCombo->currentText().toStdString());
	if (summary.found)
		showLaunch(summary);
	onStatesMayHaveChanged();
}

void SettingsWidget::onQuitApps()
{
	showEnding(quitLaunchedPrograms());
}

// Start and Stop for the entry under the pointer, by the rules of "Launch Apps" and "Quit Apps"; its output where
// a start of it left some.
void SettingsWidget::onProgramMenu(const QPoint &position)
{
	QListWidgetItem *item = programList->itemAt(position);
	const Loadout *loadout = selectedLoadout();
	if (!item || !loadout)
		return;
	const std::size_t entry = static_cast<std::size_t>(programList->row(item));
	const std::vector<EntryStatus> statuses = entryStatuses(*loadout);
	const ProgramState state = entry < statuses.size() ? statuses[entry].state : ProgramState::NotRunning;
	const bool waits = state == ProgramState::Waiting;
	QMenu menu(this);
	QAction *start = menu.addAction(localeText("Settings.ProgramMenu.Start", "Start"));
	QAction *stop = menu.addAction(localeText("Settings.ProgramMenu.Stop", "Stop"));
	// Only what runs, starts or waits (for its delay, its restart or an entry before it) can be stopped.
	stop->setEnabled(state == ProgramState::Running || state == ProgramState::Starting || waits ||
			 state == ProgramState::Restarting);
	const ProgramEntry &program = loadout->programs[entry];
	const std::string log = existingOutputLog(loadout->name, program.path, program.executable, program.arguments);
	QAction *output =
		log.empty() ? nullptr : menu.addAction(localeText("Settings.ProgramMenu.Output", "Show output"));
	QAction *chosen = menu.exec(programList->viewport()->mapToGlobal(position));
	if (chosen == start) {
		// Start on a waiting row starts it now, instead of waiting out its delay or the entry it is held for.
		showLaunch(launchGivenEntrySummarized(*loadout, entry));
		onStatesMayHaveChanged();
	} else if (chosen == stop) {
		showEnding(closeGivenEntry(*loadout, entry));
	} else if (chosen && chosen == output) {
		showOutputLog(log);
	}
}

bool SettingsWidget::saveWindow()
{
	Config &config = Config::instance();
	const Config state = windowState();
	config.enabled = state.enabled;
	config.askToLaunch = state.askToLaunch;
	config.autoclose = state.autoclose;
	config.currentLoadout = state.currentLoadout;
	config.loadouts = state.loadouts;

	// Closing after a failed save would let the user believe the settings were kept; they are lost at exit.
	saving = true;
	const bool saved = config.saveConfig();
	saving = false;
	baseline = savedAsShown();
	if (!saved) {
		const QString path = config.configFilePath();
		const QString text =
			path.isEmpty()
				? localeText("Save.NoFolder", "Settings could not be saved: no configuration folder")
				: localeText("Save.Failed", "Settings could not be saved to %1").arg(path);
		QMessageBox::warning(this, localeText("Error.Title", "Error"), text);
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
