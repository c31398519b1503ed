/*
 * Turns the file dialog's choice into the path to store, or explains in a box how to give access
 * when storedPathOfChosen returns none.
 */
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
	const QString why =
		localeText(
			"Program.OnlyLent",
			"The file dialog lent \"%1\" to OBS's Flatpak sandbox only: the programs Quickmuster starts on "
			"your computer cannot find it there, and the sandbox cannot tell where it is. Give OBS the "
			"folder that holds it with this command, FOLDER being that folder, then restart OBS and choose "
			"the file again:")
			.arg(QFileInfo(chosen).fileName());
	const QString command = QStringLiteral("flatpak override --user --filesystem=FOLDER com.obsproject.Studio");
	// The command on a line of its own, unbroken, to be copied.
	QMessageBox refusal(QMessageBox::Warning, localeText("Error.Title", "Error"),
			    QStringLiteral("<p>%1</p><p style=\"white-space:pre\">%2</p>")
				    .arg(why.toHtmlEscaped(), command.toHtmlEscaped()),
			    QMessageBox::Ok, parent);
	// The paragraphs need rich text, hence the escaping of both texts above: a "<" in a file name
	// is shown as typed. One arg() call takes both, so a "%2" in the name stays too.
	refusal.setTextFormat(Qt::RichText);
	refusal.setTextInteractionFlags(Qt::TextSelectableByMouse);
	refusal.exec();
	// Empty here, as the non-empty path has returned above.
	return stored;
}
