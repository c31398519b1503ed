#include "settings-widget.hpp"
#include "loadout-name-dialog.hpp"
#include "loadout-triggers-dialog.hpp"

#include "config/config.hpp"

#include <QComboBox>
#include <QMessageBox>

void SettingsWidget::onAddLoadoutClicked()
{
	askForNewLoadout(this, loadoutCombo);
}

void SettingsWidget::onLoadoutTriggers()
{
	if (Loadout *loadout = selectedLoadout())
		LoadoutTriggersDialog(*loadout, this).exec();
}

void SettingsWidget::onRemoveLoadoutClicked()
{
	const int index = loadoutCombo->currentIndex();
	if (index < 0)
		return;

	QMessageBox box(this);
	box.setWindowTitle(QStringLiteral("Remove Loadout"));
	box.setText(QStringLiteral("Do you really want to remove the current loadout?"));
	box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
	box.setDefaultButton(QMessageBox::Cancel);
	if (box.exec() != QMessageBox::Yes)
		return;

	// Exactly the selected loadout goes, even where another one has its name. Removing the selector's current entry
	// makes Qt choose the next one and rebuild the program list, so the model changes first.
	Config &config = Config::instance();
	if (static_cast<std::size_t>(index) < config.loadouts.size())
		config.loadouts.erase(config.loadouts.begin() + index);
	forgetTicksOf(index);
	loadoutCombo->removeItem(index);
	if (config.loadouts.empty()) {
		config.addDefaultLoadout();
		loadoutCombo->addItem(QString::fromStdString(config.loadouts.front().name));
	}
}
