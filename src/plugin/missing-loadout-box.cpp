#include "missing-loadout-box.hpp"

#include <QMessageBox>
#include <QString>

void showMissingLoadoutBox(const std::string &name)
{
	QMessageBox box(QMessageBox::Warning, QStringLiteral("Quickmuster"),
			QStringLiteral("Loadout '") + QString::fromStdString(name) + QStringLiteral("' not found"),
			QMessageBox::Ok);
	// The name as typed, never read as markup.
	box.setTextFormat(Qt::PlainText);
	box.setDefaultButton(QMessageBox::Ok);
	box.exec();
}
