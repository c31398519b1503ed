// The vendor's requests as obs-websocket hands them over: obs_data in, obs_data out, on the fake platform.
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "integration/vendor-requests.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <obs-data.h>
#include <util/base.h>

#include <memory>
#include <string>

namespace {

// Both obs_data_create and obs_data_create_from_json hand the caller a reference of its own; this
// gives it back when the Data goes out of scope.
struct DataDeleter {
	void operator()(obs_data_t *data) const { obs_data_release(data); }
};
using Data = std::unique_ptr<obs_data_t, DataDeleter>;

// Text that does not parse gives an empty Data, which a request would take for "no data". The
// tests that loop over cases therefore assert on the result first.
Data json(const char *text)
{
	return Data(obs_data_create_from_json(text));
}

// Keys sorted: libobs 29 writes them sorted, 30 in the order they were set, and only the values matter.
std::string text(obs_data_t *data)
{
	// The characters obs_data_get_json returns belong to the data object, so the result is a
	// string of its own that outlives it. Compact form has no spaces, and the expected literals
	// must have none either.
	return QJsonDocument::fromJson(obs_data_get_json(data)).toJson(QJsonDocument::Compact).toStdString();
}

// Runs one request with a fresh response and returns that response as text. The request data is
// only borrowed: a temporary from json(...).get() lives until the end of the full expression,
// which is long enough for the call. A null pointer is passed on as it is and stands for a request
// without data.
std::string answer(void (*request)(obs_data_t *, obs_data_t *), obs_data_t *data)
{
	Data response(obs_data_create());
	request(data, response.get());
	return text(response.get());
}

class VendorRequests : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
		// "Stream" holds one entry for each outcome: chat and bot can start, late has a delay and
		// ends up waiting, off is disabled. The counts in the tests below follow from these four.
		Config &config = Config::instance();
		config.currentLoadout = "Stream";
		ProgramEntry late{"/apps", "late"};
		late.delay = 5;
		ProgramEntry off{"/apps", "off"};
		off.enabled = false;
		config.loadouts = {Loadout{"Stream", {{"/apps", "chat"}, {"/apps", "bot"}, late, off}},
				   Loadout{"Other", {{"/apps", "other"}}}};
	}
};

} // namespace

TEST_F(VendorRequests, LaunchLoadoutCountsWhatTheLaunchDidAndNamesAnUnknownLoadout)
{
	FakeProcess running;
	running.id = 7;
	running.name = "bot";
	fake.add(running);
	// The fake process named "bot" already runs, so of the four entries chat is started, bot is
	// already running, late waits and off is disabled.
	EXPECT_EQ(answer(launchLoadoutRequest, nullptr),
		  R"({"alreadyRunning":1,"disabled":1,"failed":0,"started":1,"waiting":1})")
		<< "no data: the current loadout";
	// An empty name means the current loadout too. Chat now runs from the first call, so
	// alreadyRunning goes from 1 to 2 and started from 1 to 0, while late is still waiting.
	EXPECT_EQ(answer(launchLoadoutRequest, json(R"({"loadoutName": ""})").get()),
		  R"({"alreadyRunning":2,"disabled":1,"failed":0,"started":0,"waiting":1})");
	EXPECT_EQ(answer(launchLoadoutRequest, json(R"({"loadoutName": "Other"})").get()),
		  R"({"alreadyRunning":0,"disabled":0,"failed":0,"started":1,"waiting":0})");
	const size_t calls = fake.calls.size();
	EXPECT_EQ(answer(launchLoadoutRequest, json(R"({"loadoutName": "Nope"})").get()),
		  R"({"error":"Loadout 'Nope' not found"})");
	EXPECT_EQ(fake.calls.size(), calls) << "an unknown loadout launches nothing";
}

TEST_F(VendorRequests, MalformedRequestDataGetsAnErrorAndChangesNothing)
{
	// One byte over the limit and exactly at it, so that a shift of the limit by one in either
	// direction fails a case.
	const std::string huge(1025, 'x');
	const std::string fits(1024, 'x');
	struct Case {
		std::string data;
		std::string error;
	};
	// The long string is tried as the name, as a value inside an object in an array, and as a key,
	// so the length check has to walk the whole data. The string of 1024 bytes passes that check
	// and gets as far as the lookup, which answers that there is no such loadout.
	const Case cases[] = {
		{R"({"loadoutName": 5})", "loadoutName must be a string"},
		{R"({"loadoutName": true})", "loadoutName must be a string"},
		{R"({"loadoutName": {"name": "Stream"}})", "loadoutName must be a string"},
		{R"({"loadoutName": ["Stream"]})", "loadoutName must be a string"},
		{R"({"loadoutName": ")" + huge + R"("})", "Strings in request data may be at most 1024 bytes long"},
		{R"({"other": {"deep": [{"x": ")" + huge + R"("}]}})",
		 "Strings in request data may be at most 1024 bytes long"},
		{R"({")" + huge + R"(": 1})", "Strings in request data may be at most 1024 bytes long"},
		{R"({"loadoutName": ")" + fits + R"("})", "Loadout '" + fits + "' not found"},
	};
	for (const Case &test : cases) {
		// Cut to 60 characters, so a failure does not print a kilobyte of x.
		SCOPED_TRACE(test.data.substr(0, 60));
		Data data = json(test.data.c_str());
		ASSERT_TRUE(data);
		Data expected(obs_data_create());
		obs_data_set_string(expected.get(), "error", test.error.c_str());
		EXPECT_EQ(answer(launchLoadoutRequest, data.get()), text(expected.get()));
		// quitPrograms has no use for loadoutName, so a wrong type there is no error and it closes
		// 0 programs, as nothing was launched. The length limit holds for it as well; rfind at
		// position 0 tests whether the error begins with "Strings".
		EXPECT_EQ(answer(quitProgramsRequest, data.get()),
			  test.error.rfind("Strings", 0) == 0 ? text(expected.get()) : std::string(R"({"closed":0})"));
	}
	EXPECT_TRUE(fake.calls.empty());
}

TEST_F(VendorRequests, QuitProgramsSaysHowManyProgramsWereToldToEnd)
{
	ProgramEntry kept{"/apps", "kept"};
	kept.keepRunning = true;
	Config::instance().loadouts.push_back(Loadout{"Kept", {kept}});
	answer(launchLoadoutRequest, nullptr);
	answer(launchLoadoutRequest, json(R"({"loadoutName": "Kept"})").get());
	// Stream started chat and bot, and Kept started one program that is to keep running: three
	// run, two are told to end. Late was only waiting and has no process to close.
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":2})") << "the one kept running is not counted";
	EXPECT_EQ(fake.terminated.size(), 2u);
	// Programs that were already told to end are not counted a second time.
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":0})");

	answer(launchLoadoutRequest, nullptr);
	// Ends the program launched last. Chat and bot were started again just before, so one of the
	// two is left to close.
	fake.exit(fake.handles[registry().launchedProcesses.back()].id, 0);
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":1})") << "one had ended by itself";
}

TEST_F(VendorRequests, GetLoadoutsAndGetStatusSayWhatEachEntryIsDoing)
{
	answer(launchLoadoutRequest, nullptr);
	Data loadouts(obs_data_create_from_json(answer(getLoadoutsRequest, nullptr).c_str()));
	EXPECT_STREQ(obs_data_get_string(loadouts.get(), "currentLoadout"), "Stream");
	// obs_data_get_array and obs_data_array_item each return a new reference, so each result needs
	// its own release below.
	obs_data_array_t *list = obs_data_get_array(loadouts.get(), "loadouts");
	ASSERT_EQ(obs_data_array_count(list), 2u);
	obs_data_t *stream = obs_data_array_item(list, 0);
	EXPECT_STREQ(obs_data_get_string(stream, "name"), "Stream");
	obs_data_array_t *programs = obs_data_get_array(stream, "programs");
	ASSERT_EQ(obs_data_array_count(programs), 4u);
	const char *expected[][2] = {{"chat", "running"}, {"bot", "running"}, {"late", "waiting"}, {"off", "disabled"}};
	for (size_t index = 0; index < 4; index++) {
		obs_data_t *program = obs_data_array_item(programs, index);
		// The entries were given only a folder and an executable, so the executable is expected as
		// the name too.
		EXPECT_STREQ(obs_data_get_string(program, "name"), expected[index][0]);
		EXPECT_STREQ(obs_data_get_string(program, "executable"), expected[index][0]);
		EXPECT_STREQ(obs_data_get_string(program, "path"), "/apps");
		EXPECT_STREQ(obs_data_get_string(program, "status"), expected[index][1]) << expected[index][0];
		obs_data_release(program);
	}
	obs_data_array_release(programs);
	obs_data_release(stream);
	obs_data_array_release(list);

	Data status(obs_data_create_from_json(answer(getStatusRequest, nullptr).c_str()));
	obs_data_array_t *entries = obs_data_get_array(status.get(), "programs");
	// Five programs are configured, but "Other" is neither current nor launched and its entry is
	// not in the status.
	ASSERT_EQ(obs_data_array_count(entries), 4u);
	obs_data_t *chat = obs_data_array_item(entries, 0);
	EXPECT_STREQ(obs_data_get_string(chat, "loadout"), "Stream");
	EXPECT_EQ(obs_data_get_int(chat, "index"), 0);
	EXPECT_STREQ(obs_data_get_string(chat, "status"), "running");
	EXPECT_STREQ(obs_data_get_string(chat, "reason"), "");
	EXPECT_NE(obs_data_get_int(chat, "processId"), 0) << "a running program names its process";
	// The index is the position within the loadout, with disabled entries counted. An entry
	// without a process reports 0 as its id.
	obs_data_t *off = obs_data_array_item(entries, 3);
	EXPECT_EQ(obs_data_get_int(off, "index"), 3);
	EXPECT_EQ(obs_data_get_int(off, "processId"), 0);
	obs_data_release(off);
	obs_data_release(chat);
	obs_data_array_release(entries);
}

TEST_F(VendorRequests, AControlCharacterInAnyStringOfAnyRequestIsRefusedAndLaunchesNothing)
{
	// A loadout with exactly this name exists, so the second case would launch "tabbed" if the
	// name were looked up before it is checked.
	Config::instance().loadouts.push_back(Loadout{"Tab\tName", {{"/apps", "tabbed"}}});
	struct Case {
		std::string data;
		std::string error;
	};
	// In these raw strings the escapes reach the JSON parser, which turns them into real control
	// characters. The cases take in both ends of the low range, 0x01 and 0x1F, and also 0x7F. An
	// offending value at the top level is named by its key, even when the request does not use
	// that key; a nested value or a bad key gets the general message.
	const Case cases[] = {
		{R"({"loadoutName": "Stream\n"})", "loadoutName must not contain control characters"},
		{R"({"loadoutName": "Tab\tName"})", "loadoutName must not contain control characters"},
		{R"({"loadoutName": "\u0001Stream"})", "loadoutName must not contain control characters"},
		{R"({"loadoutName": "Str\u001feam"})", "loadoutName must not contain control characters"},
		{R"({"loadoutName": "Stream\u007f"})", "loadoutName must not contain control characters"},
		{R"({"loadoutName": "Other", "note": "a\u001bb"})", "note must not contain control characters"},
		{R"({"deep": [{"x": "line\nbreak"}]})", "Strings in request data must not contain control characters"},
		{R"({"key\nname": "Stream"})", "Strings in request data must not contain control characters"},
	};
	for (const Case &test : cases) {
		SCOPED_TRACE(test.data);
		Data data = json(test.data.c_str());
		ASSERT_TRUE(data);
		Data expected(obs_data_create());
		obs_data_set_string(expected.get(), "error", test.error.c_str());
		// The check is the same for all four requests, also for those that only read.
		for (auto request : {launchLoadoutRequest, quitProgramsRequest, getStatusRequest, getLoadoutsRequest})
			EXPECT_EQ(answer(request, data.get()), text(expected.get()));
	}
	EXPECT_TRUE(fake.calls.empty());
	EXPECT_TRUE(log.lines.empty()) << "a refused request writes nothing into the log";

	// In UTF-8 these letters are bytes above 0x7F, such as C3 A9 for the first, so a check on
	// bytes must not take them for control characters.
	EXPECT_EQ(answer(launchLoadoutRequest, json(R"({"loadoutName": "Other", "note": "caf\u00e9 \u00fc"})").get()),
		  R"({"alreadyRunning":0,"disabled":0,"failed":0,"started":1,"waiting":0})")
		<< "letters beyond ASCII are no control characters";
}

TEST_F(VendorRequests, ANameThatIsNotUtf8IsAnsweredAndLoggedWithReplacementCharacters)
{
	// obs-websocket passes bytes through from a msgpack client as they came.
	Data data(obs_data_create());
	// C3 opens a sequence of two bytes, but the bracket after it cannot continue one, so C3 alone
	// is replaced and the bracket stays. FF is never valid in UTF-8. Each of the two becomes EF BF
	// BD, the replacement character.
	obs_data_set_string(data.get(), "loadoutName", "Str\xC3(eam\xFF");
	Data expected(obs_data_create());
	obs_data_set_string(expected.get(), "error", "Loadout 'Str\xEF\xBF\xBD(eam\xEF\xBF\xBD' not found");
	EXPECT_EQ(answer(launchLoadoutRequest, data.get()), text(expected.get()));
	EXPECT_EQ(log.lines,
		  (std::vector<LogLine>{{LOG_WARNING, "Loadout 'Str\xEF\xBF\xBD(eam\xEF\xBF\xBD' not found"}}));
	EXPECT_TRUE(fake.calls.empty());
}

TEST_F(VendorRequests, WithoutANameTheMissingCurrentLoadoutIsNamed)
{
	Config &config = Config::instance();
	const struct {
		std::string current;
		const char *data;
		std::string error;
	} cases[] = {
		{"", nullptr, "No current loadout"},
		{"", R"({"loadoutName": ""})", "No current loadout"},
		{"Gone", nullptr, "Loadout 'Gone' not found"},
		{"Gone", R"({"loadoutName": ""})", "Loadout 'Gone' not found"},
		{"", R"({"loadoutName": "Nope"})", "Loadout 'Nope' not found"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.current + " / " + (test.data ? test.data : "no data"));
		config.currentLoadout = test.current;
		Data data = test.data ? json(test.data) : Data();
		Data expected(obs_data_create());
		obs_data_set_string(expected.get(), "error", test.error.c_str());
		EXPECT_EQ(answer(launchLoadoutRequest, data.get()), text(expected.get()));
	}
	EXPECT_TRUE(fake.calls.empty());

	// "No current loadout" is only the answer when the lookup of the empty name fails. Here a
	// loadout has that very name, so it is found and launched.
	config.currentLoadout.clear();
	config.loadouts.push_back(Loadout{"", {{"/apps", "unnamed"}}});
	EXPECT_EQ(answer(launchLoadoutRequest, nullptr),
		  R"({"alreadyRunning":0,"disabled":0,"failed":0,"started":1,"waiting":0})")
		<< "a loadout without a name is still the one an empty current loadout names";
}
