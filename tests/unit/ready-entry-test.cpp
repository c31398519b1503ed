// An entry's ready keys, "waitUntil" and "readyTimeout": read strictly, each written only where it differs from its
// default, so that a config.json without them is written byte for byte as before; a value of the key's type that
// they cannot be read as is, like a value of another type, one that cannot be read: it reads as the default and the
// file is kept as a copy.
#include "config-file-fixture.hpp"

#include "config/config-file.hpp"
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

namespace {

using Kind = ReadyCheck::Kind;

QByteArray configText(std::vector<std::string> ready)
{
	std::vector<std::string> keys = {R"("executable": "overlay-server")", R"("minimized": false)",
					 R"("path": "/home/me/overlay")"};
	keys.insert(keys.end(), ready.begin(), ready.end());
	return oneEntryConfigText(keys);
}

// The "waitUntil" line, its object as this version indents it.
std::string waitUntilLine(const char *check)
{
	return R"("waitUntil": {)" + ("\n" + std::string(24, ' ')) + check + "\n" + std::string(20, ' ') + "}";
}

} // namespace

TEST(ReadyEntry, IsReadStrictlyAndABadValueReadsAsTheDefaultAndCannotBeRead)
{
	const struct {
		const char *program;
		ReadyCheck check;
		int timeout;
		bool readable;
	} cases[] = {
		{R"({})", {}, 60, true},
		{R"({"waitUntil": {"port": 8080}})", {Kind::port, 8080}, 60, true},
		{R"({"waitUntil": {"port": 1}})", {Kind::port, 1}, 60, true},
		{R"({"waitUntil": {"port": 65535}})", {Kind::port, 65535}, 60, true},
		{R"({"waitUntil": {"seconds": 5}})", {Kind::seconds, 5}, 60, true},
		{R"({"waitUntil": {"seconds": 600}, "readyTimeout": 600})", {Kind::seconds, 600}, 600, true},
		{R"({"readyTimeout": 1})", {}, 1, true},
		{R"({"readyTimeout": 60})", {}, 60, true},
		// Ports out of range, numbers that are not whole, shapes of no check, values of other types.
		{R"({"waitUntil": {"port": 0}})", {}, 60, false},
		{R"({"waitUntil": {"port": 65536}})", {}, 60, false},
		{R"({"waitUntil": {"port": -80}})", {}, 60, false},
		{R"({"waitUntil": {"port": 80.5}})", {}, 60, false},
		{R"({"waitUntil": {"port": "8080"}})", {}, 60, false},
		{R"({"waitUntil": {"seconds": 0}})", {}, 60, false},
		{R"({"waitUntil": {"seconds": 1.5}})", {}, 60, false},
		{R"({"waitUntil": {"seconds": 601}})", {}, 60, false},
		{R"({"waitUntil": {}})", {}, 60, false},
		{R"({"waitUntil": {"port": 8080, "seconds": 5}})", {}, 60, false},
		{R"({"waitUntil": {"file": "/tmp/ready"}})", {}, 60, false},
		{R"({"waitUntil": 8080})", {}, 60, false},
		{R"({"waitUntil": "port"})", {}, 60, false},
		{R"({"waitUntil": [8080]})", {}, 60, false},
		{R"({"readyTimeout": 0})", {}, 60, false},
		{R"({"readyTimeout": 601})", {}, 60, false},
		{R"({"readyTimeout": 2.5})", {}, 60, false},
		{R"({"readyTimeout": "60"})", {}, 60, false},
		{R"({"waitUntil": {"port": 8080}, "readyTimeout": -1})", {Kind::port, 8080}, 60, false},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.program);
		const QJsonObject object = oneEntryConfigJson(test.program);
		const std::optional<ProgramEntry> entry = onlyEntryRead(object);
		ASSERT_TRUE(entry);
		EXPECT_EQ(entry->waitUntil.kind, test.check.kind);
		EXPECT_EQ(entry->waitUntil.value, test.check.value);
		EXPECT_EQ(entry->readyTimeout, test.timeout);
		EXPECT_EQ(Config::readsEveryValue(object), test.readable);
	}
}

TEST(ReadyEntry, EachKeyIsWrittenOnlyWhereItIsNotItsDefaultAndAFileIsWrittenBackByteForByte)
{
	QTemporaryDir folder;
	ASSERT_TRUE(folder.isValid());
	const QString path = folder.filePath(QStringLiteral("config.json"));
	const struct {
		const char *what;
		QByteArray text;
		QByteArray written;
	} cases[] = {
		{"without", configText({}), configText({})},
		{"a port", configText({waitUntilLine(R"("port": 8080)")}), {}},
		{"seconds and a timeout", configText({R"("readyTimeout": 2)", waitUntilLine(R"("seconds": 5)")}), {}},
		{"the default timeout", configText({R"("readyTimeout": 60)"}), configText({})},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		const QByteArray expected = test.written.isEmpty() ? test.text : test.written;
		EXPECT_EQ(writtenBack(path, test.text).text, expected.toStdString());
	}

	// Set in the model, each is written where it differs, and only then.
	ProgramEntry server{"/home/me/overlay", "overlay-server"};
	Config config;
	config.loadouts = {Loadout{"Stream", {server}}};
	const QJsonObject plain = config.configToJson();
	config.loadouts[0].programs[0].waitUntil = {Kind::port, 8080};
	const QJsonObject withCheck = config.configToJson();
	config.loadouts[0].programs[0].readyTimeout = 5;
	const QJsonObject withBoth = config.configToJson();
	const auto program = [](const QJsonObject &object) {
		return object.value(QStringLiteral("loadouts"))
			.toArray()
			.at(0)
			.toObject()
			.value(QStringLiteral("programs"))
			.toArray()
			.at(0)
			.toObject();
	};
	EXPECT_FALSE(program(plain).contains(QStringLiteral("waitUntil")));
	EXPECT_FALSE(program(plain).contains(QStringLiteral("readyTimeout")));
	EXPECT_EQ(program(withCheck).value(QStringLiteral("waitUntil")).toObject(), (QJsonObject{{"port", 8080}}));
	EXPECT_FALSE(program(withCheck).contains(QStringLiteral("readyTimeout")));
	EXPECT_EQ(program(withBoth).value(QStringLiteral("readyTimeout")).toInt(), 5);

	ProgramEntry waiting = server;
	waiting.waitUntil = {Kind::seconds, 3};
	EXPECT_FALSE(server == waiting) << "an entry that differs only in it is another entry";
	ProgramEntry patient = server;
	patient.readyTimeout = 120;
	EXPECT_FALSE(server == patient);
}

TEST(ReadyEntry, AFileWithABadValueIsKeptAsACopyBeforeASaveDropsIt)
{
	QTemporaryDir folder;
	ASSERT_TRUE(folder.isValid());
	const QString path = folder.filePath(QStringLiteral("config.json"));
	const QByteArray text = configText({waitUntilLine(R"("port": 70000)")});
	ASSERT_TRUE(writeAll(path, text));
	Config config;
	readConfigFile(config, path);
	EXPECT_FALSE(config.copyNotice.empty()) << "the settings window says a copy was kept";
	EXPECT_EQ(readAll(path + ".bak"), text);
	ASSERT_EQ(config.loadouts.size(), 1u);
	EXPECT_EQ(config.loadouts[0].programs[0].waitUntil.kind, Kind::none);
}
