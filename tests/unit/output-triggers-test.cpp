/*
 * Plays sequences of output start and stop events against OutputTriggers and checks which loadouts
 * each event launches or ends. A test builds its loadouts, hands them to the Triggers wrapper
 * before changing them, and passes the current list along with every event, so edits made between
 * events reach the code under test. What is active and what was launched is remembered from one
 * event to the next, so the expectations within a test depend on their order.
 */
#include "config/config.hpp"
#include "integration/output-triggers.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

// The tests rely on each loadout built here having an id of its own, even where two share a name.
Loadout triggered(const std::string &name, std::vector<std::string> launchOn, bool quitOnStop)
{
	Loadout loadout{name};
	loadout.launchOn = std::move(launchOn);
	loadout.quitOnStop = quitOnStop;
	return loadout;
}

using Names = std::vector<std::string>;

// The triggers under test, answering with the names the loadouts had when the test began: a loadout is known by its
// id, which outlives its renaming or removal.
class Triggers {
public:
	explicit Triggers(const std::vector<Loadout> &loadouts)
	{
		for (const Loadout &loadout : loadouts)
			names[loadout.id] = loadout.name;
	}

	Names started(Output output, const std::vector<Loadout> &loadouts)
	{
		return named(triggers.started(output, loadouts));
	}
	Names stopped(Output output, const std::vector<Loadout> &loadouts)
	{
		return named(triggers.stopped(output, loadouts));
	}

private:
	Names named(const std::vector<std::uint64_t> &ids)
	{
		Names result;
		// Keeps the order in which the ids were returned, so the expectations check order as well
		// as membership. The count comes first because operator[] would insert an empty name for
		// an id that was not there at construction.
		for (const std::uint64_t id : ids)
			result.push_back(names.count(id) ? names[id] : "unknown");
		return result;
	}

	OutputTriggers triggers;
	std::map<std::uint64_t, std::string> names;
};

} // namespace

TEST(OutputTriggers, AStartLaunchesOnceWhileAnyOfTheLoadoutsOutputsIsActive)
{
	// Camera also lists "someday", which no event here carries; it must not keep virtualCamera
	// from launching it. Plain has no outputs and so turns up in no result, although it quits on
	// stop.
	const std::vector<Loadout> loadouts = {
		triggered("Live", {"streaming", "recording"}, true),
		triggered("Camera", {"virtualCamera", "someday"}, false),
		triggered("Plain", {}, true),
	};
	Triggers triggers(loadouts);
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), Names{"Live"});
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{}) << "already launched by streaming";
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{}) << "a second start event changes nothing";
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), Names{}) << "recording still runs";
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{"Live"});
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{}) << "a second stop event changes nothing";
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{"Live"}) << "a new start launches again";

	// Recording is active again at this point, yet Camera launches: a loadout is held back only by
	// its own outputs, not by those of another.
	EXPECT_EQ(triggers.started(Output::VirtualCamera, loadouts), Names{"Camera"});
	EXPECT_EQ(triggers.stopped(Output::VirtualCamera, loadouts), Names{}) << "Camera does not quit on stop";
	EXPECT_EQ(triggers.started(Output::ReplayBuffer, loadouts), Names{}) << "no loadout launches on it";
}

TEST(OutputTriggers, AnOutputAddedToALoadoutWhileAnotherRunsDoesNotLaunchItAgain)
{
	std::vector<Loadout> loadouts = {triggered("Live", {"streaming"}, true)};
	Triggers triggers(loadouts);
	// No loadout lists recording yet, but its start must be remembered all the same: once Live is
	// given that output, it counts as already active.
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
	Triggers triggers(loadouts);
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), (Names{"Live", "Gone"}));
	// Live no longer lists streaming and Gone is no longer in the list, yet the stop of streaming
	// ends both, because their launch is what counts. The start after it goes by the current list,
	// in which nothing launches on streaming.
	loadouts[0].launchOn = {"recording"};
	loadouts.pop_back();
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), (Names{"Live", "Gone"}));
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), Names{});
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{"Live"}) << "launched again on its new output";
}

TEST(OutputTriggers, ARemovedLoadoutEndsOnlyWhenTheLastOfItsOutputsStops)
{
	std::vector<Loadout> loadouts = {triggered("Gone", {"streaming", "recording"}, true),
					 triggered("Kept", {"streaming"}, false)};
	Triggers triggers(loadouts);
	EXPECT_EQ(triggers.started(Output::Streaming, loadouts), (Names{"Gone", "Kept"}));
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), Names{});
	// From here on the list passed in no longer tells that Gone had recording as an output, so
	// that has to be remembered from before. Kept was launched too, but does not quit on stop and
	// is missing from both results.
	loadouts.erase(loadouts.begin());
	EXPECT_EQ(triggers.stopped(Output::Streaming, loadouts), Names{}) << "its recording still runs";
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), Names{"Gone"});
}

TEST(OutputTriggers, TwoLoadoutsOfOneNameAndARenamedOneAreToldApart)
{
	std::vector<Loadout> loadouts = {triggered("A", {}, false), triggered("A", {"recording"}, true),
					 triggered("B", {"recording"}, true)};
	Triggers triggers(loadouts);
	// A separate OutputTriggers, used for its raw ids. The wrapper's own one has not seen this
	// start, so the same event still launches there below.
	const std::vector<std::uint64_t> launched = OutputTriggers().started(Output::Recording, loadouts);
	EXPECT_EQ(launched, (std::vector<std::uint64_t>{loadouts[1].id, loadouts[2].id}))
		<< "the second A, not the first, which launches on nothing";
	EXPECT_EQ(triggers.started(Output::Recording, loadouts), (Names{"A", "B"}));
	// By their current names the two that end would now read A and A, and a search for "B" would
	// find the first loadout, which was never launched.
	loadouts[2].name = "A";
	loadouts[0].name = "B";
	EXPECT_EQ(triggers.stopped(Output::Recording, loadouts), (Names{"A", "B"})) << "by the names they began with";
}
