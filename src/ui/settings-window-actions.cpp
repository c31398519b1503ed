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

namespace {

// A row stands for the entries with its folder and file name; there is no index to tie them.
struct RowKey {
	std::string folder;
	std::string fileName;

	explicit RowKey(const QFileInfo &file)
	    : folder(file.absolutePath().toStdString()), fileName(file.fileName().toStdString())
	{
	}

	bool matches(const ProgramEntry &entry) const { return entry.path == folder && entry.executable == fileName; }
};

} // namespace

static ProgramListItem *rowOf(QListWidget *list, QListWidgetItem *item)
{
	return qobject_cast<ProgramListItem *>(list->itemWidget(item));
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
	Loadout *loadout = Config::instance().findLoadout(loadoutCombo->currentText().toStdString());
	if (!loadout) {
		QMessageBox::warning(this, QStringLiteral("Error"), QStringLiteral("No loadout selected"));
		return;
	}

	const RowKey key(file);
	loadout->programs.push_back({key.folder, key.fileName, false});
	placeProgramRow(programList, fileName, false);
}

void SettingsWidget::onDeleteProgram()
{
	QListWidgetItem *item = programList->currentItem();
	if (!item)
		return;
	const ProgramListItem *row = rowOf(programList, item);
	if (!row)
		return;

	const RowKey key{QFileInfo(row->filePath)};
	if (Loadout *loadout = Config::instance().findLoadout(loadoutCombo->currentText().toStdString())) {
		std::vector<ProgramEntry> &programs = loadout->programs;
		programs.erase(std::remove_if(programs.begin(), programs.end(),
					      [&key](const ProgramEntry &entry) { return key.matches(entry); }),
			       programs.end());
	}
	delete item;
}

void SettingsWidget::onLaunchApps()
{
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

	Loadout *loadout = config.findLoadout(config.currentLoadout);
	if (loadout && programList->count() > 0) {
		for (int index = 0; index < programList->count(); index++) {
			const ProgramListItem *row = rowOf(programList, programList->item(index));
			if (!row)
				continue;
			const RowKey key{QFileInfo(row->filePath)};
			auto entry =
				std::find_if(loadout->programs.begin(), loadout->programs.end(),
					     [&key](const ProgramEntry &candidate) { return key.matches(candidate); });
			if (entry != loadout->programs.end())
				entry->minimized = row->minimizedCheckBox->isChecked();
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
