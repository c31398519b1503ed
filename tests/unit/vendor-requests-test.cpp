// The vendor's requests as obs-websocket hands them over: obs_data in, obs_data out, on the fake platform.
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "integration/vendor-requests.hpp"
#include "launch/process-closer.hpp"

#include <gtest/gtest.h>
#include <obs-data.h>

#include <memory>
#include <string>

namespace {

struct DataDeleter {
	void operator()(obs_data_t *data) const { obs_data_release(data); }
};
using Data = std::unique_ptr<obs_data_t, DataDeleter>;

Data json(const char *text)
{
	return Data(obs_data_create_from_json(text));
}

std::string answer(void (*request)(obs_data_t *, obs_data_t *), obs_data_t *data)
{
	Data response(obs_data_create());
	request(data, response.get());
	return obs_data_get_json(response.get());
}

class VendorRequests : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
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
	EXPECT_EQ(answer(launchLoadoutRequest, nullptr),
		  R"({"alreadyRunning":1,"disabled":1,"failed":0,"started":1,"waiting":1})")
		<< "no data: the current loadout";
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
	const std::string huge(1025, 'x');
	const std::string fits(1024, 'x');
	struct Case {
		std::string data;
		std::string error;
	};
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
		SCOPED_TRACE(test.data.substr(0, 60));
		Data data = json(test.data.c_str());
		ASSERT_TRUE(data);
		Data expected(obs_data_create());
		obs_data_set_string(expected.get(), "error", test.error.c_str());
		EXPECT_EQ(answer(launchLoadoutRequest, data.get()), obs_data_get_json(expected.get()));
		EXPECT_EQ(answer(quitProgramsRequest, data.get()), test.error.rfind("Strings", 0) == 0
									   ? obs_data_get_json(expected.get())
									   : std::string(R"({"closed":0})"));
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
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":2})") << "the one kept running is not counted";
	EXPECT_EQ(fake.terminated.size(), 2u);
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":0})");

	answer(launchLoadoutRequest, nullptr);
	fake.exit(fake.handles[launchedProcesses.back()].id, 0);
	EXPECT_EQ(answer(quitProgramsRequest, nullptr), R"({"closed":1})") << "one had ended by itself";
}

TEST_F(VendorRequests, GetLoadoutsAndGetStatusSayWhatEachEntryIsDoing)
{
	answer(launchLoadoutRequest, nullptr);
	Data loadouts(obs_data_create_from_json(answer(getLoadoutsRequest, nullptr).c_str()));
	EXPECT_STREQ(obs_data_get_string(loadouts.get(), "currentLoadout"), "Stream");
	obs_data_array_t *list = obs_data_get_array(loadouts.get(), "loadouts");
	ASSERT_EQ(obs_data_array_count(list), 2u);
	obs_data_t *stream = obs_data_array_item(list, 0);
	EXPECT_STREQ(obs_data_get_string(stream, "name"), "Stream");
	obs_data_array_t *programs = obs_data_get_array(stream, "programs");
	ASSERT_EQ(obs_data_array_count(programs), 4u);
	const char *expected[][2] = {{"chat", "running"}, {"bot", "running"}, {"late", "waiting"}, {"off", "disabled"}};
	for (size_t index = 0; index < 4; index++) {
		obs_data_t *program = obs_data_array_item(programs, index);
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
	ASSERT_EQ(obs_data_array_count(entries), 4u);
	obs_data_t *chat = obs_data_array_item(entries, 0);
	EXPECT_STREQ(obs_data_get_string(chat, "loadout"), "Stream");
	EXPECT_EQ(obs_data_get_int(chat, "index"), 0);
	EXPECT_STREQ(obs_data_get_string(chat, "status"), "running");
	EXPECT_STREQ(obs_data_get_string(chat, "reason"), "");
	EXPECT_NE(obs_data_get_int(chat, "processId"), 0) << "a running program names its process";
	obs_data_t *off = obs_data_array_item(entries, 3);
	EXPECT_EQ(obs_data_get_int(off, "index"), 3);
	EXPECT_EQ(obs_data_get_int(off, "processId"), 0);
	obs_data_release(off);
	obs_data_release(chat);
	obs_data_array_release(entries);
}
