#include "config/config.hpp"
#include "integration/output-triggers.hpp"

#include <gtest/gtest.h>

namespace {

Loadout triggered(const std::string &name, std::vector<std::string> launchOn, bool quitOnStop)
{
	Loadout loadout{name};
	loadout.launchOn = std::move(launchOn);
	loadout.quitOnStop = quitOnStop;
	return loadout;
}

using Names = std::vector<std::string>;

} // namespace

TEST(OutputTriggers, AStartLaunchesOnceWhileAnyOfTheLoadoutsOutputsIsActive)
{
	const std::vector<Loadout> loadouts = {
		triggered("Live", {"streaming", "recording"}, true),
		triggered("Camera", {"virtualCamera", "someday"}, false),
		triggered("Plain", {}, true),
	};
	OutputTriggers triggers;
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), Names{"Live"});
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{}) << "already launched by streaming";
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{}) << "a second start event changes nothing";
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), Names{}) << "recording still runs";
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{"Live"});
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{}) << "a second stop event changes nothing";
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{"Live"}) << "a new start launches again";

	EXPECT_EQ(triggers.started(Output::VirtualCamera, loadouts), Names{"Camera"});
	EXPECT_EQ(triggers.stopped(Output::VirtualCamera, loadouts), Names{}) << "Camera does not quit on stop";
	EXPECT_EQ(triggers.started(Output::ReplayBuffer, loadouts), Names{}) << "no loadout launches on it";
}

TEST(OutputTriggers, AnOutputAddedToALoadoutWhileAnotherRunsDoesNotLaunchItAgain)
{
	std::vector<Loadout> loadouts = {triggered("Live", {"streaming"}, true)};
	OutputTriggers triggers;
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{});
	loadouts[0].launchOn.push_back("recording");
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), Names{})
		<< "recording, now one of its outputs, was already active";
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), Names{});
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{}) << "no trigger launched it";
}

TEST(OutputTriggers, ALoadoutChangedOrRemovedWhileLiveStillEndsOnTheLastStop)
{
	std::vector<Loadout> loadouts = {triggered("Live", {"streaming"}, true),
					 triggered("Gone", {"streaming"}, true)};
	OutputTriggers triggers;
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), (Names{"Live", "Gone"}));
	loadouts[0].launchOn = {"recording"};
	loadouts.pop_back();
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), Names{"Live"});
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), Names{});
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{"Live"}) << "launched again on its new output";
}
