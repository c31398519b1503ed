// Output triggers through OBS's UI task queue, as the front end's events drive them: the loadout itself is launched
// and ended, whatever its name does meanwhile, and at OBS's exit the ends that are due run before nothing queued
// runs any more.
#include "libobs-host.hpp"
#include "ui-fixture.hpp"

#include "integration/trigger-launches.hpp"
#include "integration/ui-task.hpp"

#include <QCoreApplication>

#include <obs.h>

namespace {

// As OBS's main window runs UI tasks: through its event loop from other threads, at once on its own.
void runAsObsDoes(obs_task_t task, void *param, bool wait)
{
	// With wait set the caller blocks until the task has run, so it must be on another thread: a
	// blocking queued call to one's own thread deadlocks.
	QMetaObject::invokeMethod(
		QCoreApplication::instance(), [task, param] { task(param); },
		wait ? Qt::BlockingQueuedConnection : Qt::AutoConnection);
}

class TriggerLaunches : public UiTest {
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		// Comes before the handler is set, because it is what gets libobs running.
		ASSERT_FALSE(moduleConfigFile().isEmpty()) << "libobs did not start";
		obs_set_ui_task_handler(runAsObsDoes);
	}

	void TearDown() override
	{
		// A test may have closed the task queue, so it is opened again for the next one. Events
		// left over run while the handler and the fake platform are still in place.
		openUiTasks();
		QCoreApplication::processEvents();
		obs_set_ui_task_handler(nullptr);
		UiTest::TearDown();
	}

	Loadout triggered(const std::string &name, const QString &file, std::vector<std::string> launchOn)
	{
		Loadout loadout{name, {programFile(file)}};
		loadout.launchOn = std::move(launchOn);
		loadout.quitOnStop = true;
		return loadout;
	}

	// The file names of the launched programs in launch order, cut after the last slash:
	// "/tmp/x/second.exe" gives "second.exe". Without a slash, rfind's npos plus one wraps to 0
	// and the whole path is kept.
	std::vector<std::string> started() const
	{
		std::vector<std::string> names;
		for (const auto &call : fake.calls)
			names.push_back(call.fullPath.substr(call.fullPath.rfind('/') + 1));
		return names;
	}
};

} // namespace

TEST_F(TriggerLaunches, OfTwoLoadoutsOfOneNameTheOneSetToTheOutputIsLaunchedAndEnded)
{
	// The first "A" has no trigger, so a launch that looked its loadout up by name would start
	// first.exe instead.
	config.loadouts = {Loadout{"A", {programFile("first.exe")}}, triggered("A", "second.exe", {"recording"})};
	outputStarted(Output::Recording);
	QCoreApplication::processEvents();
	EXPECT_EQ(started(), std::vector<std::string>{"second.exe"});

	outputStopped(Output::Recording);
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.terminated.size(), 1u) << "its program ends at the stop";
}

TEST_F(TriggerLaunches, ALoadoutRenamedOrRemovedWhileLiveIsEndedAtTheLastStop)
{
	config.loadouts = {triggered("Renamed", "renamed.exe", {"streaming"}),
			   triggered("Gone", "gone.exe", {"streaming"})};
	outputStarted(Output::Streaming);
	QCoreApplication::processEvents();
	ASSERT_EQ(started(), (std::vector<std::string>{"renamed.exe", "gone.exe"}));
	// The stop finds neither loadout under the name it was launched with: "Gone" is removed and
	// "Renamed" has a new name. Both programs must end all the same.
	config.loadouts.pop_back();
	config.loadouts[0].name = "New name";

	outputStopped(Output::Streaming);
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.terminated.size(), 2u);
	EXPECT_EQ(programsToClose(), 0u);
}

TEST_F(TriggerLaunches, AtExitTheEndsOfOutputsStoppedOrStoppingRunBeforeQueuedWorkIsDropped)
{
	config.autoclose = false;
	config.loadouts = {triggered("Rec", "rec.exe", {"recording"}), triggered("Stream", "stream.exe", {"streaming"}),
			   triggered("Replay", "replay.exe", {"replayBuffer"})};
	outputStarted(Output::Recording);
	outputStarted(Output::Streaming);
	outputStarted(Output::ReplayBuffer);
	QCoreApplication::processEvents();
	ASSERT_EQ(fake.calls.size(), 3u);

	outputStopped(Output::Recording); // its end queued, not run yet
	outputStopping(Output::Streaming);
	// Must come before closeUiTasks: the recording's end is still queued and would be dropped with
	// the queue. Of three programs, two end here and the replay buffer's is left.
	endDueTriggeredPrograms();
	closeUiTasks();
	EXPECT_EQ(fake.terminated.size(), 2u) << "the stopped and the stopping output's programs end at once";
	EXPECT_EQ(programsToClose(), 1u) << "the replay buffer still runs: its programs stay";

	QCoreApplication::processEvents();
	EXPECT_EQ(fake.terminated.size(), 2u) << "the queued end does not run a second time";
	outputStopped(Output::Streaming);
	outputStopped(Output::ReplayBuffer);
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.terminated.size(), 2u) << "nothing queued runs once closed";
}

TEST_F(TriggerLaunches, ALaunchQueuedBeforeTheExitNeverRuns)
{
	config.loadouts = {triggered("Rec", "rec.exe", {"recording"})};
	// The launch is only queued here, since the event loop does not run before the queue is
	// closed.
	outputStarted(Output::Recording);
	closeUiTasks();
	QCoreApplication::processEvents();
	EXPECT_TRUE(fake.calls.empty());
	outputStopped(Output::Recording);
}
