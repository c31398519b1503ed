#pragma once

class QComboBox;
class QWidget;

// Asks for the name of a new loadout in a modal dialog until a new name is given or the dialog is cancelled. A new
// loadout is added to the configuration and to the selector, and becomes the selector's current entry.
void askForNewLoadout(QWidget *parent, QComboBox *loadoutCombo);
