#include "chosen-program-path.hpp"
#include "locale-texts.hpp"

#include "launch/launch.hpp"

#include <QFileInfo>
#include <QMessageBox>

QString storedProgramPath(QWidget *parent, const QString &chosen)
{
	const QString stored = QString::fromStdString(storedPathOfChosen(chosen.toStdString()));
	if (!stored.isEmpty())
		return stored;
	QMessageBox refusal(
		QMessageBox::Warning, localeText("Error.Title", "Error"),
		localeText("Program.OnlyLent",
			   "The file dialog lent \"%1\" to OBS's Flatpak sandbox only: the programs "
			   "Quickmuster starts on your computer cannot find it there, and the sandbox cannot "
			   "tell where it is. Give OBS the folder that holds it with this command, FOLDER being "
			   "that folder, then restart OBS and choose the file again:\n\n"
			   "flatpak override --user --filesystem=FOLDER com.obsproject.Studio")
			.arg(QFileInfo(chosen).fileName()),
		QMessageBox::Ok, parent);
	// The command is there to be copied.
	refusal.setTextInteractionFlags(Qt::TextSelectableByMouse);
	refusal.exec();
	return stored;
}
