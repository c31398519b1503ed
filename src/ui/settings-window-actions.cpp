#include "settings-widget.hpp"
#include "program-list-item.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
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
	placeProgramRow(programList, fileName, false);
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

void SettingsWidget::onLaunchApps()
{
	const int index = loadoutCombo->currentIndex();
	if (index >= 0)
		launchLoadoutAt(static_cast<std::size_t>(index));
	else
		launchLoadout(loadoutCombo->currentText().toStdString());
}

void SettingsWidget::onQuitApps()
{
	closeLaunchedPrograms();
}

void SettingsWidget::onSave()
{
	Config &config = Config::instance();
	config.enabled = enabledCheckBox->isChecked();
	config.askToLaunch = askOnLaunchCheckBox->isChecked();
	config.autoclose = autocloseCheckBox->isChecked();
	config.currentLoadout = loadoutCombo->currentText().toStdString();

	if (Loadout *loadout = selectedLoadout()) {
		const int count = std::min(programList->count(), static_cast<int>(loadout->programs.size()));
		for (int index = 0; index < count; index++) {
			if (const ProgramListItem *row = rowOf(programList, programList->item(index)))
				loadout->programs[index].minimized = row->minimizedCheckBox->isChecked();
		}
	}

	// Closing after a failed save would let the user believe the settings were kept; they are lost at exit.
	if (!config.saveConfig()) {
		const QString path = config.configFilePath();
		const QString where =
			path.isEmpty() ? QStringLiteral(": no configuration folder") : QStringLiteral(" to ") + path;
		QMessageBox::warning(this, QStringLiteral("Error"),
				     QStringLiteral("Settings could not be saved") + where);
		return;
	}
	close();
}

void SettingsWidget::onClose()
{
	close();
}
