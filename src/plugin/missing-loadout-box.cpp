/*
 * Warns about an unknown loadout in a parentless box on the stack; exec() runs it modally, so the
 * caller goes on only afterwards.
 */
#include "missing-loadout-box.hpp"

#include "ui/locale-texts.hpp"

#include <QMessageBox>
#include <QString>

void showMissingLoadoutBox(const std::string &name)
{
	QMessageBox box(QMessageBox::Warning, localeText("MissingLoadout.Title", "Quickmuster"),
			localeText("MissingLoadout.Text", "Loadout '%1' not found").arg(QString::fromStdString(name)),
			QMessageBox::Ok);
	// The name as typed, never read as markup.
	box.setTextFormat(Qt::PlainText);
	box.setDefaultButton(QMessageBox::Ok);
	box.exec();
}
