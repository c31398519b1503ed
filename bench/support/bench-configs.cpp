/*
 * Builds sample loadouts in memory and writes a configuration to disk as indented JSON.
 */
#include "bench-configs.hpp"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

Loadout sampleLoadout(const std::string &name, int count)
{
	Loadout loadout;
	loadout.name = name;
	for (int i = 0; i < count; i++) {
		const std::string program = "program-" + std::to_string(i);
		// The last value alternates from true: programs 0 and 2 get true, 1 and 3 false.
		loadout.programs.push_back({"/home/streamer/Tools/" + name + "/" + program, program, i % 2 == 0});
	}
	return loadout;
}

bool writeConfigJson(const Config &config, const std::string &folder)
{
	const QString directory = QString::fromStdString(folder);
	if (!QDir().mkpath(directory))
		return false;
	const QByteArray text = QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented);
	QSaveFile file(directory + QStringLiteral("/config.json"));
	// QSaveFile replaces config.json only in commit(), so a failed write leaves an earlier file as
	// it was.
	return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}
