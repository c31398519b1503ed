#include "config-file.hpp"
#include "config.hpp"
#include "module-handle.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <obs-module.h>
#include <util/base.h>

QString Config::configFilePath() const
{
	// libobs dereferences the module, so without one there is no configuration folder.
	obs_module_t *module = moduleHandle();
	if (!module)
		return QString();
	char *path = obs_module_get_config_path(module, "");
	if (!path)
		return QString();
	const QString directory = QString::fromUtf8(path);
	bfree(path);
	QDir().mkpath(directory);
	return directory + QStringLiteral("config.json");
}

void Config::loadConfig()
{
	readConfigFile(*this, configFilePath());
}

bool Config::saveConfig() const
{
	return writeConfigFile(*this, configFilePath());
}

// Writes the whole text through a file beside the target, renamed over it only once every byte is written. Qt keeps
// small writes in a buffer that commit() flushes without checking, so that a full disk would rename an empty file
// over the old one: the flush is checked here, before commit. A write cut short by a full disk reports no error, so
// the rest is written again until the disk says why it cannot.
static bool writeWholeFile(QSaveFile &file, const QByteArray &text)
{
	if (!file.open(QIODevice::WriteOnly))
		return false;
	for (qint64 done = 0; done < text.size();) {
		const qint64 written = file.write(text.constData() + done, text.size() - done);
		if (written <= 0)
			return false;
		done += written;
	}
	return file.flush() && file.commit();
}

// A file that does not parse is kept beside the original, so the next save cannot destroy what the user wrote.
static void keepUnreadableFile(const QString &path, const QByteArray &contents)
{
	const QString backupPath = path + QStringLiteral(".bak");
	QSaveFile backup(backupPath);
	if (writeWholeFile(backup, contents)) {
		blog(LOG_WARNING, "Configuration file '%s' could not be read; kept a copy as '%s'",
		     path.toUtf8().constData(), backupPath.toUtf8().constData());
		return;
	}
	blog(LOG_WARNING, "Configuration file '%s' could not be read, and no copy could be kept as '%s': %s",
	     path.toUtf8().constData(), backupPath.toUtf8().constData(), backup.errorString().toUtf8().constData());
}

void readConfigFile(Config &config, const QString &path)
{
	QFile file(path);
	if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
		config.addDefaultLoadout();
		return;
	}
	QByteArray contents = file.readAll();
	file.close();

	const QJsonDocument document = QJsonDocument::fromJson(contents);
	if (!document.isObject()) {
		keepUnreadableFile(path, contents);
		return;
	}
	// The text goes before the model is built, so a large file and its model are never held at once.
	contents = QByteArray();
	config.configFromJson(document.object());
}

// Written beside and then renamed over config.json, so a failed save leaves the previous file as it was.
bool writeConfigFile(const Config &config, const QString &path)
{
	if (path.isEmpty()) {
		blog(LOG_WARNING, "Could not save the configuration: OBS gave no configuration folder");
		return false;
	}
	const QByteArray text = QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented);
	QSaveFile file(path);
	if (writeWholeFile(file, text))
		return true;
	blog(LOG_WARNING, "Could not save the configuration to '%s': %s", path.toUtf8().constData(),
	     file.errorString().toUtf8().constData());
	file.cancelWriting();
	return false;
}
