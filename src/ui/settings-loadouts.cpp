#include "settings-widget.hpp"
#include "loadout-name-dialog.hpp"
#include "loadout-triggers-dialog.hpp"
#include "locale-texts.hpp"

#include <QComboBox>
#include <QMenu>
#include <QMessageBox>

void SettingsWidget::onAddLoadoutClicked()
{
	const std::optional<QString> name =
		askForLoadoutName(this, draft, localeText("LoadoutName.AddTitle", "Add new Loadout"),
				  localeText("LoadoutName.Add", "Add"));
	if (!name)
		return;
	draft.loadouts.push_back(Loadout{name->toStdString(), {}});
	loadoutCombo->addItem(*name);
	loadoutCombo->setCurrentIndex(loadoutCombo->count() - 1);
}

void SettingsWidget::onRenameLoadout()
{
	Loadout *loadout = selectedLoadout();
	if (!loadout)
		return;
	const QString old = QString::fromStdString(loadout->name);
	const std::optional<QString> name =
		askForLoadoutName(this, draft, localeText("LoadoutName.RenameTitle", "Rename Loadout"),
				  localeText("LoadoutName.Rename", "Rename"), old);
	if (!name || *name == old)
		return;
	// The loadout keeps its identity, so its triggers and what it started stay its own.
	loadout->name = name->toStdString();
	loadoutCombo->setItemText(loadoutCombo->currentIndex(), *name);
}

void SettingsWidget::onLoadoutMenu(const QPoint &position)
{
	if (!selectedLoadout())
		return;
	QMenu menu(this);
	QAction *rename = menu.addAction(localeText("Settings.LoadoutMenu.Rename", "Rename"));
	if (menu.exec(loadoutCombo->mapToGlobal(position)) == rename)
		onRenameLoadout();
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
	box.setWindowTitle(localeText("RemoveLoadout.Title", "Remove Loadout"));
	box.setText(localeText("RemoveLoadout.Question", "Do you really want to remove the current loadout?"));
	box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
	box.setDefaultButton(QMessageBox::Cancel);
	if (box.exec() != QMessageBox::Yes)
		return;

	// Exactly the selected loadout goes, even where another one has its name. Removing the selector's current entry
	// makes Qt choose the next one and rebuild the program list, so the draft changes first.
	if (static_cast<std::size_t>(index) < draft.loadouts.size())
		draft.loadouts.erase(draft.loadouts.begin() + index);
	loadoutCombo->removeItem(index);
	if (draft.loadouts.empty()) {
		draft.addDefaultLoadout();
		loadoutCombo->addItem(QString::fromStdString(draft.loadouts.front().name));
	}
}
