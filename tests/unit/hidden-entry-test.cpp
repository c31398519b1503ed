// An entry's "hidden" key: read strictly as a boolean, written only when set, so that a config.json without it is
// written byte for byte as before and one with it keeps it, on Linux too, where it means nothing.
#include "config/config-file.hpp"
#include "config/config.hpp"

#include "config-file-fixture.hpp"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

// config.json as this version writes it, with the entry's settings given in the middle.
QByteArray configText(const char *settings)
{
	std::vector<std::string> keys = {R"("executable": "bot.exe")"};
	if (*settings)
		keys.push_back(settings);
	keys.push_back(R"("minimized": false)");
	keys.push_back(R"("path": "C:/Tools")");
	return oneEntryConfigText(keys);
}

} // namespace

TEST(HiddenEntry, IsReadOnlyAsABooleanAndAnotherTypeIsAValueThatCannotBeRead)
{
	const struct {
		const char *program;
		bool hidden;
		bool readable;
	} cases[] = {
		{R"({})", false, true},
		{R"({"hidden": true})", true, true},
		{R"({"hidden": false})", false, true},
		{R"({"hidden": "yes"})", false, false},
		{R"({"hidden": 1})", false, false},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.program);
		const QJsonObject object = oneEntryConfigJson(test.program);
		const std::optional<ProgramEntry> entry = onlyEntryRead(object);
		ASSERT_TRUE(entry);
		EXPECT_EQ(entry->hidden, test.hidden);
		EXPECT_EQ(Config::readsEveryValue(object), test.readable);
	}
}

TEST(HiddenEntry, AFileIsWrittenBackByteForByteWithTheKeyAndWithout)
{
	QTemporaryDir folder;
	ASSERT_TRUE(folder.isValid());
	const QString path = folder.filePath(QStringLiteral("config.json"));
	const struct {
		const char *what;
		QByteArray text;
		bool hidden;
	} cases[] = {
		{"without", configText(""), false},
		{"with", configText(R"("hidden": true)"), true},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		const WrittenBack back = writtenBack(path, test.text);
		ASSERT_EQ(back.config.loadouts.size(), 1u);
		ASSERT_EQ(back.config.loadouts[0].programs.size(), 1u);
		EXPECT_EQ(back.config.loadouts[0].programs[0].hidden, test.hidden);
		EXPECT_EQ(back.text, test.text.toStdString());
	}
}

TEST(HiddenEntry, AnEntryThatDiffersOnlyInItIsAnotherEntry)
{
	ProgramEntry shown{"C:/Tools", "bot.exe"};
	ProgramEntry hidden = shown;
	hidden.hidden = true;
	EXPECT_FALSE(shown == hidden);
	EXPECT_FALSE((Loadout{"Stream", {shown}}) == (Loadout{"Stream", {hidden}}));

	// Turned off again, it is no longer written: the entry's file is as it was before it was ever set.
	hidden.hidden = false;
	Config before;
	before.loadouts = {Loadout{"Stream", {shown}}};
	Config after;
	after.loadouts = {Loadout{"Stream", {hidden}}};
	EXPECT_EQ(QJsonDocument(after.configToJson()).toJson(), QJsonDocument(before.configToJson()).toJson());
}
