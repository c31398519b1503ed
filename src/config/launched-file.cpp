#include "launched-file.hpp"
#include "log-text.hpp"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <util/base.h>

#include <filesystem>
#include <map>
#include <set>
#include <utility>
#include <system_error>

// Start times exceed what a JSON number holds exactly (Windows counts 100 ns since 1601), so they are text.
static QString timeText(std::uint64_t time)
{
	return QString::number(time);
}

static std::uint64_t timeOf(const QJsonValue &value)
{
	return value.isString() ? value.toString().toULongLong() : 0;
}

static std::uint32_t idOf(const QJsonValue &value)
{
	const double id = value.toDouble(0);
	return id >= 0 && id <= 4294967295.0 ? static_cast<std::uint32_t>(id) : 0;
}

static QJsonObject toJson(const LaunchedRecord &record)
{
	QJsonArray members;
	for (const LaunchedRecord::Member &member : record.members) {
		QJsonObject fields{{"processId", static_cast<double>(member.processId)},
				   {"started", timeText(member.started)}};
		if (!member.executablePath.empty())
			fields.insert("executablePath", QString::fromStdString(member.executablePath));
		members.append(fields);
	}
	QJsonObject object{{"loadout", QString::fromStdString(record.loadout)},
			   {"path", QString::fromStdString(record.path)},
			   {"executable", QString::fromStdString(record.executable)},
			   {"processId", static_cast<double>(record.processId)},
			   {"started", timeText(record.started)},
			   {"obsProcessId", static_cast<double>(record.obsProcessId)},
			   {"obsStarted", timeText(record.obsStarted)}};
	if (!record.arguments.empty())
		object.insert("arguments", QString::fromStdString(record.arguments));
	if (!record.executablePath.empty())
		object.insert("executablePath", QString::fromStdString(record.executablePath));
	if (record.keepRunning)
		object.insert("keepRunning", true);
	if (!record.bootId.empty())
		object.insert("bootId", QString::fromStdString(record.bootId));
	if (record.sessionId != 0)
		object.insert("sessionId", static_cast<double>(record.sessionId));
	if (!members.isEmpty())
		object.insert("members", members);
	return object;
}

static LaunchedRecord fromJson(const QJsonObject &object)
{
	LaunchedRecord record;
	record.loadout = object.value("loadout").toString().toStdString();
	record.path = object.value("path").toString().toStdString();
	record.executable = object.value("executable").toString().toStdString();
	record.arguments = object.value("arguments").toString().toStdString();
	record.executablePath = object.value("executablePath").toString().toStdString();
	record.keepRunning = object.value("keepRunning").toBool(false);
	record.processId = idOf(object.value("processId"));
	record.started = timeOf(object.value("started"));
	record.bootId = object.value("bootId").toString().toStdString();
	record.sessionId = idOf(object.value("sessionId"));
	record.obsProcessId = idOf(object.value("obsProcessId"));
	record.obsStarted = timeOf(object.value("obsStarted"));
	for (const QJsonValue member : object.value("members").toArray()) {
		const QJsonObject fields = member.toObject();
		record.members.push_back({idOf(fields.value("processId")), timeOf(fields.value("started")),
					  fields.value("executablePath").toString().toStdString()});
	}
	return record;
}

static QString journalOf(const QString &path)
{
	return path + QStringLiteral(".journal");
}

// The journal's records not already in the file: a crash between the file's rename and the journal's removal leaves
// both. A line cut short by a crash is skipped.
static void addJournal(const QString &path, std::vector<LaunchedRecord> &records)
{
	QFile file(journalOf(path));
	if (!file.open(QIODevice::ReadOnly))
		return;
	std::map<std::pair<std::uint32_t, std::uint64_t>, std::size_t> known;
	for (std::size_t index = 0; index < records.size(); index++)
		known[{records[index].processId, records[index].started}] = index;
	while (!file.atEnd()) {
		const QJsonDocument line = QJsonDocument::fromJson(file.readLine());
		if (!line.isObject())
			continue;
		LaunchedRecord record = fromJson(line.object());
		const auto [at, added] = known.try_emplace({record.processId, record.started}, records.size());
		if (added)
			records.push_back(std::move(record));
		else
			records[at->second] = std::move(record);
	}
}

std::optional<std::vector<LaunchedRecord>> readLaunchedFile(const QString &path)
{
	std::vector<LaunchedRecord> records;
	QFile file(path);
	if (path.isEmpty())
		return records;
	if (file.exists()) {
		QJsonParseError error;
		const QJsonDocument document = file.open(QIODevice::ReadOnly)
						       ? QJsonDocument::fromJson(file.readAll(), &error)
						       : QJsonDocument();
		if (!document.isObject() || !document.object().value("processes").isArray()) {
			blog(LOG_WARNING, "Launched programs file '%s' could not be read; taken as empty",
			     logText(path.toStdString()).c_str());
			// What the journal holds was started after the file's last write: it is still taken back.
			addJournal(path, records);
			return records.empty() ? std::nullopt : std::optional(records);
		}
		for (const QJsonValue value : document.object().value("processes").toArray()) {
			if (value.isObject())
				records.push_back(fromJson(value.toObject()));
		}
	}
	addJournal(path, records);
	return records;
}

// The text in a new file beside path, made for its owner alone (QTemporaryFile makes it so); its name, or empty with
// the reason. QTemporaryFile keeps its handle open through close(), and Windows renames no open file: the handle is
// closed here, as the object goes.
static QString writtenBeside(const QString &path, const QByteArray &text, QString &reason)
{
	QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
	if (!file.open() || file.write(text) != text.size() || !file.flush()) {
		reason = file.errorString();
		return QString();
	}
	file.setAutoRemove(false);
	return file.fileName();
}

// Written beside the file and renamed over it, never through it: a symlink at its place is replaced by the file, not
// followed. The file is its owner's alone, since arguments may hold secrets. The journal is folded in: it goes.
bool writeLaunchedFile(const QString &path, const std::vector<LaunchedRecord> &records, std::string *reason)
{
	QJsonArray processes;
	for (const LaunchedRecord &record : records)
		processes.append(toJson(record));
	const QByteArray text = QJsonDocument(QJsonObject{{"processes", processes}}).toJson(QJsonDocument::Indented);
	QString why = QFile().errorString();
	const QString written = path.isEmpty() ? QString() : writtenBeside(path, text, why);
	if (!written.isEmpty()) {
		std::error_code error;
		std::filesystem::rename(std::filesystem::u8path(written.toStdString()),
					std::filesystem::u8path(path.toStdString()), error);
		if (!error) {
			QFile::remove(journalOf(path));
			return true;
		}
		why = QString::fromStdString(error.message());
		QFile::remove(written);
	}
	if (reason)
		*reason = why.toStdString();
	return false;
}

// One line of compact JSON at the journal's end; a symlink at its place is removed, not followed.
bool appendLaunchedJournal(const QString &path, const LaunchedRecord &record, std::string &reason)
{
	const QString journal = journalOf(path);
	if (QFileInfo(journal).isSymLink())
		QFile::remove(journal);
	QFile file(journal);
	QByteArray line = QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
	// A line cut short by a crash or a full disk ends the journal without its newline: it is ended first, so that
	// only it is lost and not this one too.
	QFile last(journal);
	char end = '\n';
	if (last.open(QIODevice::ReadOnly) && last.size() > 0 && last.seek(last.size() - 1) && last.getChar(&end) &&
	    end != '\n')
		line.prepend('\n');
	if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
	    !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(line) != line.size() ||
	    !file.flush()) {
		reason = file.errorString().toStdString();
		return false;
	}
	return true;
}
