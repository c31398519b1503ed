/*
 * Calls runStartupDecision on the fake platform and compares what it launched or logged with the
 * expected paths and lines. SetUp gives the Config singleton two loadouts of one program each and
 * makes "Current" the current one, so the launched path shows which loadout was picked. The tests
 * set the switches in Config before the call, since the decision takes only a loadout name as its
 * argument.
 */
#include "config/config.hpp"
#include "fake-platform-fixture.hpp"
#include "plugin/startup.hpp"

#include <gtest/gtest.h>

// The rows of the start-up decision that show no window; the prompt and the message box are driven in the ui and
// host layers.
class StartupDecision : public FakePlatformTest {
protected:
	void SetUp() override
	{
		FakePlatformTest::SetUp();
		Config &config = Config::instance();
		config.loadouts = {Loadout{"Stream", {{"/s", "stream-bot", false}}},
				   Loadout{"Current", {{"/c", "current-bot", false}}}};
		config.currentLoadout = "Current";
	}

	std::vector<std::string> started() const
	{
		std::vector<std::string> paths;
		for (const FakeCall &call : fake.calls)
			paths.push_back(call.fullPath);
		return paths;
	}
};

TEST_F(StartupDecision, ANamedLoadoutIsLaunchedWhateverTheSwitchesSay)
{
	for (bool enabled : {false, true}) {
		// Without this the second round would still hold the first round's call and started()
		// would return two paths.
		fake.reset();
		Config::instance().enabled = enabled;
		// Asking stays on in both rounds, so the launch also shows that a given name goes past the
		// prompt.
		Config::instance().askToLaunch = true;
		runStartupDecision("Stream");
		EXPECT_EQ(started(), (std::vector<std::string>{"/s/stream-bot"})) << enabled;
		EXPECT_EQ(Config::instance().currentLoadout, "Current");
	}
}

TEST_F(StartupDecision, WithoutANameNothingHappensWhileDisabled)
{
	Config::instance().askToLaunch = false;
	runStartupDecision("");
	EXPECT_TRUE(fake.calls.empty());
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(StartupDecision, EnabledWithoutAskingLaunchesTheCurrentLoadout)
{
	Config::instance().enabled = true;
	Config::instance().askToLaunch = false;
	runStartupDecision("");
	EXPECT_EQ(started(), (std::vector<std::string>{"/c/current-bot"}));
}

TEST_F(StartupDecision, EnabledWithoutAskingAndAMissingCurrentLoadoutOnlyLogs)
{
	Config::instance().enabled = true;
	Config::instance().askToLaunch = false;
	Config::instance().currentLoadout = "Gone";
	runStartupDecision("");
	EXPECT_TRUE(fake.calls.empty());
	EXPECT_EQ(log.texts(), (std::vector<std::string>{"Loadout 'Gone' not found"}));
}
