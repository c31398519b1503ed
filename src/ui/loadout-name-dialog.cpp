/*
 * Runs a small modal prompt and returns the typed name, or nothing when it is cancelled. The
 * action button's handler holds all the checks: a refused name shows the red line and leaves the
 * dialog open, an accepted one is copied out and closes it. Enter in the field clicks that same
 * button, so both ways of confirming pass the same checks.
 */
#include "loadout-name-dialog.hpp"
#include "locale-texts.hpp"

#include "config/config.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

std::optional<QString> askForLoadoutName(QWidget *parent, const Config &draft, const QString &title,
					 const QString &action, const QString &unchanged)
{
	QDialog dialog(parent);
	dialog.setWindowTitle(title);
	dialog.setModal(true);
	// Wide enough that a window manager's title bar, with its buttons, shows the whole title.
	dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(title) * 3 / 2 + 150);

	QVBoxLayout *layout = new QVBoxLayout(&dialog);
	QLabel *promptLabel = new QLabel(localeText("LoadoutName.Prompt", "Enter loadout name:"), &dialog);
	QLineEdit *nameField = new QLineEdit(unchanged, &dialog);
	nameField->setAccessibleName(localeText("LoadoutName.Field.Name", "Loadout name"));
	nameField->selectAll();
	QLabel *errorLabel = new QLabel(&dialog);
	errorLabel->setStyleSheet(QStringLiteral("color: red;"));
	errorLabel->hide();
	QPushButton *actionButton = new QPushButton(action, &dialog);
	QPushButton *cancelButton = new QPushButton(localeText("LoadoutName.Cancel", "Cancel"), &dialog);

	layout->addWidget(promptLabel);
	layout->addWidget(nameField);
	layout->addWidget(errorLabel);
	QHBoxLayout *buttonRow = new QHBoxLayout();
	buttonRow->addWidget(actionButton);
	buttonRow->addWidget(cancelButton);
	layout->addLayout(buttonRow);

	// Filled by the handler below, which captures it and the parameters by reference; that holds
	// because exec() returns before any of them goes out of scope.
	QString chosen;
	// An error is about the name that was refused: typing on makes it stale.
	QObject::connect(nameField, &QLineEdit::textEdited, errorLabel, &QWidget::hide);
	QObject::connect(nameField, &QLineEdit::returnPressed, actionButton, &QAbstractButton::click);
	QObject::connect(actionButton, &QAbstractButton::clicked, &dialog,
			 [&dialog, &draft, &chosen, &unchanged, nameField, errorLabel] {
				 const QString name = nameField->text();
				 // Trimming serves this test only: " Game " passes and is returned with its
				 // blanks.
				 if (name.trimmed().isEmpty()) {
					 errorLabel->setText(localeText("LoadoutName.Empty", "Name cannot be empty"));
					 errorLabel->show();
					 return;
				 }
				 // The name the field opened with is let through though the draft holds it, so
				 // confirming without an edit is no clash. The comparison is exact: beside "Game",
				 // "game" is accepted.
				 if (name != unchanged && std::any_of(draft.loadouts.begin(), draft.loadouts.end(),
								      [&name](const Loadout &loadout) {
									      return loadout.name == name.toStdString();
								      })) {
					 errorLabel->setText(localeText("LoadoutName.Taken",
									"A loadout with this name already exists"));
					 errorLabel->show();
					 return;
				 }
				 chosen = name;
				 dialog.accept();
			 });
	QObject::connect(cancelButton, &QAbstractButton::clicked, &dialog, &QDialog::reject);

	if (dialog.exec() != QDialog::Accepted)
		return std::nullopt;
	return chosen;
}
