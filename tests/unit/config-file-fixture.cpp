/*
 * Helpers that build configuration text or JSON and take it through the real reader and writer, so
 * that tests can compare what comes out.
 */
#include "config-file-fixture.hpp"

#include "config/config-file.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

// A file that cannot be opened and an empty one both give an empty array.
QByteArray readAll(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &contents)
{
	QFile file(path);
	return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

QByteArray oneEntryConfigText(const std::vector<std::string> &entryKeys)
{
	// Each key is a whole "name": value pair without a comma; two of them become two lines
	// indented by 20 spaces, with a comma after the first only.
	std::string keys;
	for (const std::string &key : entryKeys)
		keys += (keys.empty() ? "" : ",\n") + std::string(20, ' ') + key;
	return QByteArray(R"({
    "askToLaunch": true,
    "autoclose": false,
    "currentLoadout": "Stream",
    "enabled": true,
    "loadouts": [
        {
            "name": "Stream",
            "programs": [
                {
)") + QByteArray::fromStdString(keys) +
	       R"(
                }
            ]
        }
    ]
}
)";
}

QJsonObject oneEntryConfigJson(const std::string &program)
{
	const std::string text = R"({"loadouts": [{"programs": [)" + program + "]}]}";
	return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::optional<ProgramEntry> onlyEntryRead(const QJsonObject &object)
{
	Config config;
	config.configFromJson(object);
	// An entry or loadout that the reader drops shows as nullopt instead of an index past the end.
	if (config.loadouts.size() != 1 || config.loadouts[0].programs.size() != 1)
		return std::nullopt;
	return config.loadouts[0].programs[0];
}

WrittenBack writtenBack(const QString &path, const QByteArray &text)
{
	WrittenBack back;
	EXPECT_TRUE(writeAll(path, text));
	// Reading must leave no copyNotice, which is checked before the same path is overwritten.
	readConfigFile(back.config, path);
	EXPECT_TRUE(back.config.copyNotice.empty()) << back.config.copyNotice;
	EXPECT_TRUE(writeConfigFile(back.config, path));
	back.text = readAll(path).toStdString();
	return back;
}
