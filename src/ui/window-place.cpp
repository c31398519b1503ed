/*
 * Writes a window's geometry as Base64 text and reads it back, both under the path found for the
 * given file name.
 */
#include "window-place.hpp"

#include "config/config.hpp"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QWidget>

void restoreWindowPlace(QWidget *window, const char *fileName)
{
	const QString path = moduleConfigFilePath(fileName);
	QFile file(path);
	if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
		return;
	window->restoreGeometry(QByteArray::fromBase64(file.readAll()));
}

void keepWindowPlace(const QWidget *window, const char *fileName)
{
	const QString path = moduleConfigFilePath(fileName);
	if (path.isEmpty())
		return;
	// Writes to a temporary file; only commit replaces the old one, so a failed write leaves that
	// intact.
	QSaveFile file(path);
	if (!file.open(QIODevice::WriteOnly))
		return;
	file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
	file.write(window->saveGeometry().toBase64());
	file.commit();
}
