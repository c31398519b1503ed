/*
 * Checks how Config is turned into JSON and back, without touching a file. Tables of JSON text go
 * through fromText and are compared with configurations built by make, which covers reading.
 * Writing is checked on the keys of the resulting objects and, once, on the exact indented text.
 * Several tests then feed what was written back into a new Config and expect an equal one, so a
 * field that is handled in one direction only shows up.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The "stale" loadout put in first shows that reading replaces the list instead of adding to it.
// Text that does not parse becomes an empty object, so a typing error in a case would read like
// "{}".
static Config fromText(const char *text)
{
	Config config;
	config.loadouts.push_back(Loadout{"stale", {}});
	config.configFromJson(QJsonDocument::fromJson(QByteArray(text)).object());
	return config;
}

// Takes each of these fields as an argument, so that a test spells out even the values that equal
// the defaults.
static Config make(bool enabled, std::string current, bool ask, bool autoclose, std::vector<Loadout> loadouts)
{
	Config config;
	config.enabled = enabled;
	config.currentLoadout = std::move(current);
	config.askToLaunch = ask;
	config.autoclose = autoclose;
	config.loadouts = std::move(loadouts);
	return config;
}

// Gives a failed comparison a readable form of the whole configuration, on one line.
static std::string describe(const Config &config)
{
	return QJsonDocument(config.configToJson()).toJson(QJsonDocument::Compact).toStdString();
}

// A value of another type is not converted: the field takes its default, so "askToLaunch": 0 still
// gives true and "enabled": "true" gives false. Inside an array, an element of the wrong type is
// not dropped but becomes an entry of defaults: "loadouts": [5] gives one loadout with an empty
// name. Where an array is expected, an object or a string gives an empty list. Key names are case
// sensitive, unknown keys are ignored, and loadouts of equal name are all kept.
TEST(ConfigJson, ReadsEachKeyStrictlyByType)
{
	const struct {
		const char *json;
		Config expected;
	} cases[] = {
		{"{}", make(false, "", true, false, {})},
		{R"({"enabled": true, "currentLoadout": "Stream", "askToLaunch": false, "autoclose": true})",
		 make(true, "Stream", false, true, {})},
		{R"({"enabled": "true", "askToLaunch": null, "autoclose": 1, "currentLoadout": 7})",
		 make(false, "", true, false, {})},
		{R"({"enabled": 1, "askToLaunch": 0, "currentLoadout": null})", make(false, "", true, false, {})},
		{R"({"askToLaunch": "false", "currentLoadout": ["Stream"]})", make(false, "", true, false, {})},
		{R"({"loadouts": [5]})", make(false, "", true, false, {Loadout{"", {}}})},
		{R"({"loadouts": [{"name": "A", "programs": ["x"]}]})",
		 make(false, "", true, false, {Loadout{"A", {ProgramEntry{"", "", false}}}})},
		{R"({"loadouts": [{"name": "A", "programs": [{"path": 1, "executable": true, "minimized": 1}]}]})",
		 make(false, "", true, false, {Loadout{"A", {ProgramEntry{"", "", false}}}})},
		{R"({"loadouts": [{"name": "A", "programs": {"path": "/x"}}, {"name": 2}]})",
		 make(false, "", true, false, {Loadout{"A", {}}, Loadout{"", {}}})},
		{R"({"loadouts": {"name": "A"}})", make(false, "", true, false, {})},
		{R"({"loadouts": "A"})", make(false, "", true, false, {})},
		{R"({"loadouts": [{"name": "Same"}, {"name": "Same"}, {"name": ""}]})",
		 make(false, "", true, false, {Loadout{"Same", {}}, Loadout{"Same", {}}, Loadout{"", {}}})},
		{R"({"Enabled": true, "extra": {"deep": [1, 2]}, "loadouts": [{"name": "A", "colour": "red",
		    "programs": [{"path": "/p", "executable": "e", "minimized": true, "args": "-x"}]}]})",
		 make(false, "", true, false, {Loadout{"A", {ProgramEntry{"/p", "e", true}}}})},
		{R"({"currentLoadout": "Überblick", "loadouts": [{"name": "Überblick", "programs":
		    [{"path": "/home/zoë/Werkzeuge 工具", "executable": "chat€.sh", "minimized": false}]}]})",
		 make(false, "Überblick", true, false,
		      {Loadout{"Überblick", {ProgramEntry{"/home/zoë/Werkzeuge 工具", "chat€.sh", false}}}})},
	};
	for (const auto &test : cases) {
		const Config config = fromText(test.json);
		EXPECT_EQ(config, test.expected) << test.json << "\n  gave " << describe(config);
	}
}

// The names are deliberately out of alphabetical order, so sorting anywhere on the way would show.
TEST(ConfigJson, KeepsProgramAndLoadoutOrder)
{
	const Config config = fromText(R"({"loadouts": [{"name": "B", "programs": [{"executable": "2"},
		{"executable": "1"}, {"executable": "3"}]}, {"name": "A"}]})");
	ASSERT_EQ(config.loadouts.size(), 2u);
	EXPECT_EQ(config.loadouts[0].name, "B");
	EXPECT_EQ(config.loadouts[1].name, "A");
	ASSERT_EQ(config.loadouts[0].programs.size(), 3u);
	EXPECT_EQ(config.loadouts[0].programs[0].executable, "2");
	EXPECT_EQ(config.loadouts[0].programs[1].executable, "1");
	EXPECT_EQ(config.loadouts[0].programs[2].executable, "3");
}

// Pins the layout users have on disk. QJsonObject holds its keys sorted by name, so the order here
// is alphabetical and does not follow the order in which the code sets them.
TEST(ConfigJson, WritesTheIndentedFormByteForByte)
{
	const Config config = make(true, "Default", true, false,
				   {Loadout{"Default", {ProgramEntry{"C:/Tools/Chat", "chat.exe", true}}}});
	// The raw string starts right at the brace and ends with a line break after the last one, as
	// Qt's indented form does.
	const char *expected = R"({
    "askToLaunch": true,
    "autoclose": false,
    "currentLoadout": "Default",
    "enabled": true,
    "loadouts": [
        {
            "name": "Default",
            "programs": [
                {
                    "executable": "chat.exe",
                    "minimized": true,
                    "path": "C:/Tools/Chat"
                }
            ]
        }
    ]
}
)";
	EXPECT_EQ(QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented).toStdString(), expected);
}

TEST(ConfigJson, WritesEveryKeyAndNothingElse)
{
	// Everything here is at its default, with an empty loadout name and an untouched program. The
	// listed keys must appear even so, while an entry's optional settings must not.
	const QJsonObject object = make(false, "", true, false, {Loadout{"", {ProgramEntry{}}}}).configToJson();
	EXPECT_EQ(object.keys(), (QStringList{"askToLaunch", "autoclose", "currentLoadout", "enabled", "loadouts"}));
	const QJsonObject loadout = object.value("loadouts").toArray().at(0).toObject();
	EXPECT_EQ(loadout.keys(), (QStringList{"name", "programs"}));
	EXPECT_EQ(loadout.value("programs").toArray().at(0).toObject().keys(),
		  (QStringList{"executable", "minimized", "path"}));
}

TEST(ConfigJson, SavedThenLoadedGivesAnEqualConfig)
{
	// The strings hold what JSON must escape or encode: quotes, backslashes, a tab and letters
	// outside ASCII. Two loadouts share a name and one has none, so the round trip must not merge
	// or drop by name.
	const Config saved = make(true, "Abend Ü", false, true,
				  {Loadout{"Abend Ü",
					   {ProgramEntry{"/opt/Bot \"quoted\"", "bot.sh", true},
					    ProgramEntry{"C:\\Tools\\", "a.exe", false}, ProgramEntry{"", "", false}}},
				   Loadout{"", {}}, Loadout{"Abend Ü", {ProgramEntry{"/x", "tab\there", false}}}});
	// Going through text, and not handing the object over directly, puts the escaping and the
	// parser under test too.
	const QByteArray text = QJsonDocument(saved.configToJson()).toJson(QJsonDocument::Indented);
	Config loaded;
	loaded.configFromJson(QJsonDocument::fromJson(text).object());
	EXPECT_EQ(loaded, saved) << text.toStdString();
}

// An entry's own settings beyond folder, file and flag: each read strictly, each written only where it is not its
// default, so that a file without them is written as before.
TEST(ConfigJson, ReadsTheEntrySettingsStrictlyWithTheirDefaults)
{
	struct Case {
		const char *program;
		std::string arguments;
		std::string name;
		double delay;
		bool enabled;
		bool keepRunning;
	};
	// A delay counts from 0 to 3600, both ends included. Outside that range it falls back to 0 and
	// is not clamped: 3600.5 gives 0, not 3600, and so do -1 and 1e300. Fractions are kept.
	const Case cases[] = {
		{R"({})", "", "", 0, true, false},
		{R"({"arguments": "--channel \"my stream\"", "name": "Chat bot", "delay": 2.5, "enabled": false,
		     "keepRunning": true})",
		 "--channel \"my stream\"", "Chat bot", 2.5, false, true},
		{R"({"arguments": 5, "name": null, "delay": "3", "enabled": 0, "keepRunning": "yes"})", "", "", 0, true,
		 false},
		{R"({"delay": 3600})", "", "", 3600, true, false},
		{R"({"delay": 3600.5})", "", "", 0, true, false},
		{R"({"delay": -1})", "", "", 0, true, false},
		{R"({"delay": 0.25})", "", "", 0.25, true, false},
		{R"({"delay": 1e300})", "", "", 0, true, false},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.program);
		// Wraps the program in the smallest configuration that can hold it. The loadout has no
		// name, which reading accepts.
		const std::string text = std::string(R"({"loadouts": [{"programs": [)") + test.program + "]}]}";
		const Config config = fromText(text.c_str());
		ASSERT_EQ(config.loadouts.size(), 1u);
		ASSERT_EQ(config.loadouts[0].programs.size(), 1u);
		const ProgramEntry &entry = config.loadouts[0].programs[0];
		EXPECT_EQ(entry.arguments, test.arguments);
		EXPECT_EQ(entry.name, test.name);
		// Exact comparison of doubles works here because 2.5 and 0.25 have exact binary forms.
		EXPECT_EQ(entry.delay, test.delay);
		EXPECT_EQ(entry.enabled, test.enabled);
		EXPECT_EQ(entry.keepRunning, test.keepRunning);
	}
}

TEST(ConfigJson, WritesAnEntrySettingOnlyWhereItIsNotItsDefault)
{
	struct Case {
		const char *what;
		// A plain function pointer is enough, since the lambdas capture nothing. Each changes one
		// field of an otherwise default entry.
		void (*set)(ProgramEntry &);
		QStringList keys;
	};
	// The three keys that are written for every entry. The lists below add one key at its
	// alphabetical place, because keys() returns them sorted.
	const QStringList base = {"executable", "minimized", "path"};
	const Case cases[] = {
		{"none", [](ProgramEntry &) {}, base},
		{"arguments",
		 [](ProgramEntry &entry) { entry.arguments = "-v"; },
		 {"arguments", "executable", "minimized", "path"}},
		{"name", [](ProgramEntry &entry) { entry.name = "Bot"; }, {"executable", "minimized", "name", "path"}},
		{"delay", [](ProgramEntry &entry) { entry.delay = 1.5; }, {"delay", "executable", "minimized", "path"}},
		{"enabled",
		 [](ProgramEntry &entry) { entry.enabled = false; },
		 {"enabled", "executable", "minimized", "path"}},
		{"keepRunning",
		 [](ProgramEntry &entry) { entry.keepRunning = true; },
		 {"executable", "keepRunning", "minimized", "path"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.what);
		ProgramEntry entry{"/opt/bot", "bot.sh"};
		test.set(entry);
		const Config saved = make(false, "", true, false, {Loadout{"A", {entry}}});
		const QJsonObject object = saved.configToJson();
		EXPECT_EQ(object.value("loadouts")
				  .toArray()
				  .at(0)
				  .toObject()
				  .value("programs")
				  .toArray()
				  .at(0)
				  .toObject()
				  .keys(),
			  test.keys);
		// Reading back shows that a key left out is restored as the same default that caused it to
		// be left out.
		Config loaded;
		loaded.configFromJson(object);
		EXPECT_EQ(loaded, saved);
	}
}

TEST(ConfigJson, ReadsAndWritesALoadoutsOutputTriggersOnlyWhereSet)
{
	struct Case {
		const char *loadout;
		std::vector<std::string> launchOn;
		bool quitOnStop;
		QStringList keys;
	};
	// In launchOn, elements that are not strings are dropped, but unknown names such as "someday"
	// are kept and written again, so the third case keeps three of its five elements. A launchOn
	// that is not an array counts as empty, and an empty list is not written at all. The number 1
	// does not count as true for quitOnStop, which is written only when it is true.
	const Case cases[] = {
		{R"({"name": "A"})", {}, false, {"name", "programs"}},
		{R"({"name": "A", "launchOn": ["streaming", "recording"], "quitOnStop": true})",
		 {"streaming", "recording"},
		 true,
		 {"launchOn", "name", "programs", "quitOnStop"}},
		{R"({"name": "A", "launchOn": ["replayBuffer", 5, null, "virtualCamera", "someday"]})",
		 {"replayBuffer", "virtualCamera", "someday"},
		 false,
		 {"launchOn", "name", "programs"}},
		{R"({"name": "A", "launchOn": "streaming", "quitOnStop": 1})", {}, false, {"name", "programs"}},
		{R"({"name": "A", "launchOn": []})", {}, false, {"name", "programs"}},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.loadout);
		const std::string text = std::string(R"({"loadouts": [)") + test.loadout + "]}";
		const Config config = fromText(text.c_str());
		ASSERT_EQ(config.loadouts.size(), 1u);
		EXPECT_EQ(config.loadouts[0].launchOn, test.launchOn);
		EXPECT_EQ(config.loadouts[0].quitOnStop, test.quitOnStop);
		const QJsonObject written = config.configToJson().value("loadouts").toArray().at(0).toObject();
		EXPECT_EQ(written.keys(), test.keys);
		// The second trip starts from what was written, not from the case's text, so elements
		// dropped by the first read do not matter here.
		Config loaded;
		loaded.configFromJson(config.configToJson());
		EXPECT_EQ(loaded, config);
	}
}
