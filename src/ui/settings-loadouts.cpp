#include "settings-widget.hpp"
#include "loadout-name-dialog.hpp"

#include "config/config.hpp"

#include <QComboBox>
#include <QMessageBox>

void SettingsWidget::onAddLoadoutClicked()
{
	askForNewLoadout(this, loadoutCombo);
}

void SettingsWidget::onRemoveLoadoutClicked()
{
	const QString name = loadoutCombo->currentText();
	if (name.isEmpty())
		return;

	QMessageBox box(this);
	box.setWindowTitle(QStringLiteral("Remove Loadout"));
	box.setText(QStringLiteral("Do you really want to remove the current loadout?"));
	box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
	box.setDefaultButton(QMessageBox::Cancel);
	if (box.exec() != QMessageBox::Yes)
		return;

	// Removing the current entry makes Qt choose the next one and rebuild the program list through the selector.
	Config &config = Config::instance();
	config.removeLoadout(name.toStdString());
	loadoutCombo->removeItem(loadoutCombo->currentIndex());
	if (config.loadouts.empty()) {
		config.addDefaultLoadout();
		loadoutCombo->addItem(QString::fromStdString(config.loadouts.front().name));
	}
}
