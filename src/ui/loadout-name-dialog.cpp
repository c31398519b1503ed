#include "loadout-name-dialog.hpp"

#include "config/config.hpp"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

void askForNewLoadout(QWidget *parent, QComboBox *loadoutCombo)
{
	QDialog dialog(parent);
	const QString title = QStringLiteral("Add new Loadout");
	dialog.setWindowTitle(title);
	dialog.setModal(true);
	// Wide enough that a window manager's title bar, with its buttons, shows the whole title.
	dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(title) * 3 / 2 + 150);

	QVBoxLayout *layout = new QVBoxLayout(&dialog);
	QLabel *promptLabel = new QLabel(QStringLiteral("Enter loadout name:"), &dialog);
	QLineEdit *nameField = new QLineEdit(&dialog);
	nameField->setAccessibleName(QStringLiteral("Loadout name"));
	QLabel *errorLabel = new QLabel(&dialog);
	errorLabel->setStyleSheet(QStringLiteral("color: red;"));
	errorLabel->hide();
	QPushButton *addButton = new QPushButton(QStringLiteral("Add"), &dialog);
	QPushButton *cancelButton = new QPushButton(QStringLiteral("Cancel"), &dialog);

	layout->addWidget(promptLabel);
	layout->addWidget(nameField);
	layout->addWidget(errorLabel);
	QHBoxLayout *buttonRow = new QHBoxLayout();
	buttonRow->addWidget(addButton);
	buttonRow->addWidget(cancelButton);
	layout->addLayout(buttonRow);

	QObject::connect(nameField, &QLineEdit::returnPressed, addButton, &QAbstractButton::click);
	QObject::connect(addButton, &QAbstractButton::clicked, &dialog, [&dialog, nameField, errorLabel, loadoutCombo] {
		const QString name = nameField->text();
		if (name.isEmpty()) {
			errorLabel->setText(QStringLiteral("Name cannot be empty"));
			errorLabel->show();
			return;
		}
		if (!Config::instance().addLoadout(name.toStdString())) {
			errorLabel->setText(QStringLiteral("A loadout with this name already exists"));
			errorLabel->show();
			return;
		}
		loadoutCombo->addItem(name);
		loadoutCombo->setCurrentText(name);
		dialog.accept();
	});
	QObject::connect(cancelButton, &QAbstractButton::clicked, &dialog, &QDialog::reject);

	dialog.exec();
}
