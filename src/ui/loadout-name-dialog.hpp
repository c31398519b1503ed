#pragma once

#include <QString>

#include <optional>

class Config;
class QWidget;

// Asks in a modal dialog for a loadout name that the draft does not hold yet (unchanged excepted), until one is given
// or the dialog is cancelled. A name of blanks only is no name.
std::optional<QString> askForLoadoutName(QWidget *parent, const Config &draft, const QString &title,
					 const QString &action, const QString &unchanged = QString());
