// An entry's "restart" key: a string kept as read, "never" and none alike written as none, so that a config.json
// without it is written byte for byte as before; a value of another type is one that cannot be read.
#include "config/config.hpp"

#include "config-file-fixture.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// config.json as this version writes it, the entry's restart line, if any, last.
QByteArray configText(const char *restart)
{
	std::vector<std::string> keys = {R"("executable": "bot")", R"("minimized": false)",
					 R"("path": "/home/me/bots")"};
	if (*restart)
		keys.push_back(restart);
	return oneEntryConfigText(keys);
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
		const QJsonObject object = oneEntryConfigJson(test.program);
		const std::optional<ProgramEntry> entry = onlyEntryRead(object);
		ASSERT_TRUE(entry);
		EXPECT_EQ(entry->restart, test.restart);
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
		{"onFailure", configText(R"("restart": "onFailure")"), configText(R"("restart": "onFailure")")},
		{"unknown", configText(R"("restart": "sometimes")"), configText(R"("restart": "sometimes")")},
		{"never", configText(R"("restart": "never")"), configText("")},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		EXPECT_EQ(writtenBack(path, test.text).text, test.written.toStdString());
	}
	ProgramEntry once{"/home/me/bots", "bot"};
	ProgramEntry kept = once;
	kept.restart = "always";
	EXPECT_FALSE(once == kept) << "an entry that differs only in it is another entry";
}
