// An entry's "restart" key: a string kept as read, "never" and none alike written as none, so that a config.json
// without it is written byte for byte as before; a value of another type is one that cannot be read.
#include "config/config-file.hpp"
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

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

// config.json as this version writes it, the entry's restart line, if any, last.
QByteArray configText(const char *restart)
{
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
                    "executable": "bot",
                    "minimized": false,
                    "path": "/home/me/bots")") +
	       restart + R"(
                }
            ]
        }
    ]
}
)";
}

} // namespace

TEST(RestartEntry, IsReadAsAStringKeptAsWrittenAndAnotherTypeCannotBeRead)
{
	const struct {
		const char *program;
		const char *restart;
		bool readable;
	} cases[] = {
		{R"({})", "", true},
		{R"({"restart": "onFailure"})", "onFailure", true},
		{R"({"restart": "always"})", "always", true},
		{R"({"restart": "never"})", "", true},
		{R"({"restart": "sometimes"})", "sometimes", true},
		{R"({"restart": true})", "", false},
		{R"({"restart": 5})", "", false},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.program);
		const std::string text = std::string(R"({"loadouts": [{"programs": [)") + test.program + "]}]}";
		const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
		Config config;
		config.configFromJson(object);
		ASSERT_EQ(config.loadouts.size(), 1u);
		ASSERT_EQ(config.loadouts[0].programs.size(), 1u);
		EXPECT_EQ(config.loadouts[0].programs[0].restart, test.restart);
		EXPECT_EQ(Config::readsEveryValue(object), test.readable);
	}
}

TEST(RestartEntry, AFileIsWrittenBackByteForByteAndNeverAsNone)
{
	QTemporaryDir folder;
	ASSERT_TRUE(folder.isValid());
	const QString path = folder.filePath(QStringLiteral("config.json"));
	const struct {
		const char *what;
		QByteArray text;
		QByteArray written;
	} cases[] = {
		{"without", configText(""), configText("")},
		{"onFailure", configText(",\n                    \"restart\": \"onFailure\""),
		 configText(",\n                    \"restart\": \"onFailure\"")},
		{"unknown", configText(",\n                    \"restart\": \"sometimes\""),
		 configText(",\n                    \"restart\": \"sometimes\"")},
		{"never", configText(",\n                    \"restart\": \"never\""), configText("")},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		ASSERT_TRUE(writeAll(path, test.text));
		Config config;
		readConfigFile(config, path);
		EXPECT_TRUE(config.copyNotice.empty()) << config.copyNotice;
		ASSERT_TRUE(writeConfigFile(config, path));
		EXPECT_EQ(readAll(path).toStdString(), test.written.toStdString());
	}
	ProgramEntry once{"/home/me/bots", "bot"};
	ProgramEntry kept = once;
	kept.restart = "always";
	EXPECT_FALSE(once == kept) << "an entry that differs only in it is another entry";
}
