#include "config-file.hpp"
#include "config.hpp"
#include "log-text.hpp"
#include "module-handle.hpp"
#include "repeated-keys.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <obs-module.h>
#include <util/base.h>

namespace {

constexpr KeyedText unopened = localeKey("Notice.Unopened", "config.json could not be opened: %1");
constexpr KeyedText unreadableKept = localeKey(
	"Notice.UnreadableKept", "config.json could not be read; it was kept as %1. Saving writes a new config.json.");
constexpr KeyedText unreadableNotKept =
	localeKey("Notice.UnreadableNotKept", "config.json could not be read, and no copy of it could be kept; it "
					      "stays as it is until OBS restarts.");
constexpr KeyedText unreadEntriesKept =
	localeKey("Notice.UnreadEntriesKept", "config.json had entries that could not be read; a copy was kept as %1.");
constexpr KeyedText unreadEntriesNotKept =
	localeKey("Notice.UnreadEntriesNotKept", "config.json had entries that could not be read, and no copy of it "
						 "could be kept; it stays as it is until OBS restarts.");

} // namespace

const std::vector<KeyedText> &configNoticeTexts()
{
	static const std::vector<KeyedText> texts = {unopened, unreadableKept, unreadableNotKept, unreadEntriesKept,
						     unreadEntriesNotKept};
	return texts;
}

QString moduleConfigFilePath(const char *name)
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
	// A folder made here is the user's alone: launched.json names the programs and their arguments.
	if (!QFileInfo::exists(directory) && QDir().mkpath(directory))
		QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
	return directory + QString::fromUtf8(name);
}

QString Config::configFilePath() const
{
	return moduleConfigFilePath("config.json");
}

void Config::loadConfig()
{
	readConfigFile(*this, configFilePath());
	announceChange();
}

bool Config::saveConfig()
{
	// The model has changed whether or not the file could be written.
	const bool written = writeConfigFile(*this, configFilePath());
	if (written) {
		fileNotice.clear();
		keepFileAsItIs = false;
	}
	announceChange();
	return written;
}

// Writes every byte of text to the device; a write cut short by a full disk reports no error, so the rest is written
// again until the disk says why it cannot.
static bool writeAll(QFileDevice &file, const QByteArray &text)
{
	for (qint64 done = 0; done < text.size();) {
		const qint64 written = file.write(text.constData() + done, text.size() - done);
		if (written <= 0)
			return false;
		done += written;
	}
	return file.flush();
}

static QString backupPath(const QString &path, int number)
{
	return path + QStringLiteral(".bak") + (number == 1 ? QString() : QStringLiteral(".%1").arg(number));
}

// A file that does not parse, or holds what the model cannot read, is kept beside the original, so the next save cannot
// destroy what the user wrote. An existing copy is never overwritten: the first free name of config.json.bak, .bak.2,
// .bak.3 ... takes it, unless one of them already holds the same bytes. Returns the copy's path, or empty when none
// could be kept; problem says in the log what was wrong with the file.
static QString keepUnreadableFile(const QString &path, const QByteArray &contents, const char *problem)
{
	const std::string shownPath = logText(path.toStdString());
	for (int number = 1;; number++) {
		const QString copyPath = backupPath(path, number);
		QFile copy(copyPath);
		if (copy.exists()) {
			if (copy.open(QIODevice::ReadOnly) && copy.size() == contents.size() &&
			    copy.readAll() == contents) {
				blog(LOG_WARNING, "Configuration file '%s' %s; kept a copy as '%s'", shownPath.c_str(),
				     problem, logText(copyPath.toStdString()).c_str());
				return copyPath;
			}
			continue;
		}
		// NewOnly: a copy that appeared since the check is never overwritten either.
		if (copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) && writeAll(copy, contents)) {
			blog(LOG_WARNING, "Configuration file '%s' %s; kept a copy as '%s'", shownPath.c_str(), problem,
			     logText(copyPath.toStdString()).c_str());
			return copyPath;
		}
		if (copy.error() == QFileDevice::OpenError && copy.exists())
			continue;
		const QString reason = copy.errorString();
		if (copy.isOpen()) {
			copy.close();
			copy.remove();
		}
		blog(LOG_WARNING, "Configuration file '%s' %s, and no copy could be kept as '%s': %s",
		     shownPath.c_str(), problem, logText(copyPath.toStdString()).c_str(),
		     logText(reason.toStdString()).c_str());
		return QString();
	}
}

// A file that is kept as it is could not be replaced without losing what it holds: when no copy of it can be kept,
// it is never written in this run, and the window says so with notKept.
static QString keepOrFreeze(Config &config, const QString &path, const QByteArray &contents, const char *problem,
			    const KeyedText &notKept)
{
	const QString copy = keepUnreadableFile(path, contents, problem);
	if (copy.isEmpty()) {
		config.fileNotice = notKept.english;
		config.keepFileAsItIs = true;
	}
	return copy;
}

void readConfigFile(Config &config, const QString &path)
{
	QFile file(path);
	if (path.isEmpty() || !file.exists()) {
		config.addDefaultLoadout();
		return;
	}
	if (!file.open(QIODevice::ReadOnly)) {
		// The user's file is there but out of reach: it is neither read nor ever replaced in this run.
		const QString reason = file.errorString();
		blog(LOG_WARNING, "Configuration file '%s' could not be opened: %s",
		     logText(path.toStdString()).c_str(), logText(reason.toStdString()).c_str());
		config.addDefaultLoadout();
		config.fileNotice = filled(unopened.english, {reason.toStdString()});
		config.keepFileAsItIs = true;
		return;
	}
	QByteArray contents = file.readAll();
	file.close();

	const QJsonDocument document = QJsonDocument::fromJson(contents);
	if (!document.isObject()) {
		const QString copy = keepOrFreeze(config, path, contents, "could not be read", unreadableNotKept);
		if (!copy.isEmpty())
			config.fileNotice = filled(unreadableKept.english, {copy.toStdString()});
		return;
	}
	// Only the last of a repeated key is read, and a value of another type reads as its default: either is lost at
	// the next save unless the file is kept first. The model is read as ever.
	if (hasRepeatedKeys(contents) || !Config::readsEveryValue(document.object())) {
		const QString copy = keepOrFreeze(config, path, contents, "had entries that could not be read",
						  unreadEntriesNotKept);
		if (!copy.isEmpty())
			config.copyNotice = filled(unreadEntriesKept.english, {copy.toStdString()});
	}
	// The text goes before the model is built, so a large file and its model are never held at once.
	contents = QByteArray();
	config.configFromJson(document.object());
}

// Written beside and then renamed over config.json, so a failed save leaves the previous file as it was. Qt keeps small
// writes in a buffer that commit() flushes without checking, so that a full disk would rename an empty file over the
// old one: writeAll checks the flush before the rename.
bool writeConfigFile(const Config &config, const QString &path)
{
	if (path.isEmpty()) {
		blog(LOG_WARNING, "Could not save the configuration: OBS gave no configuration folder");
		return false;
	}
	if (config.keepFileAsItIs) {
		blog(LOG_WARNING, "Could not save the configuration to '%s': %s", logText(path.toStdString()).c_str(),
		     "the file could not be read when OBS started and is kept as it is");
		return false;
	}
	const QByteArray text = QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented);
	// QSaveFile gives the new file the mode of the one it replaces; a file made here is the user's alone.
	const bool made = !QFileInfo::exists(path);
	QSaveFile file(path);
	if (file.open(QIODevice::WriteOnly) && (!made || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) &&
	    writeAll(file, text) && file.commit())
		return true;
	blog(LOG_WARNING, "Could not save the configuration to '%s': %s", logText(path.toStdString()).c_str(),
	     logText(file.errorString().toStdString()).c_str());
	file.cancelWriting();
	return false;
}
