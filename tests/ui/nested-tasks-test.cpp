// OBS 29 takes its windows down from inside its SIGINT handler, wherever the signal finds the UI thread, and runs the
// events its loop holds from there: the plug-in's queued work found that way, inside the handler or over the
// plug-in's own work, waits for the event loop instead of running on top of what was interrupted.
#include "libobs-host.hpp"
#include "ui-fixture.hpp"

#include "integration/trigger-launches.hpp"
#include "integration/ui-task.hpp"

#include <QCoreApplication>

#include <obs.h>

#include <csignal>

namespace {

void runAsObsDoes(obs_task_t task, void *param, bool wait)
{
	QMetaObject::invokeMethod(
		QCoreApplication::instance(), [task, param] { task(param); },
		wait ? Qt::BlockingQueuedConnection : Qt::AutoConnection);
}

std::size_t startsSeenInHandler = 0;

// What OBS 29's handler does before anything tells the plug-in that OBS exits.
void onInterrupt(int)
{
	QCoreApplication::sendPostedEvents();
	startsSeenInHandler = FakePlatform::instance().calls.size();
}

class NestedTasks : public UiTest {
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		ASSERT_FALSE(moduleConfigFile().isEmpty()) << "libobs did not start";
		obs_set_ui_task_handler(runAsObsDoes);
		config.loadouts = {Loadout{"Rec", {programFile("rec.exe")}}};
		config.loadouts[0].launchOn = {"recording"};
	}

	void TearDown() override
	{
		outputStopped(Output::Recording);
		QCoreApplication::processEvents();
		obs_set_ui_task_handler(nullptr);
		UiTest::TearDown();
	}
};

} // namespace

TEST_F(NestedTasks, WorkFoundOverThePluginsOwnWaitsForTheEventLoop)
{
	outputStarted(Output::Recording);
	{
		const UiWork interrupted;
		QCoreApplication::sendPostedEvents();
		EXPECT_TRUE(fake.calls.empty()) << "the launch ran on top of the plug-in's own work";
	}
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.calls.size(), 1u) << "the launch runs once the event loop is back";
}

TEST_F(NestedTasks, WorkFoundInsideTheSigintHandlerWaitsForTheEventLoop)
{
	struct sigaction handler = {};
	handler.sa_handler = onInterrupt;
	sigemptyset(&handler.sa_mask);
	struct sigaction previous = {};
	ASSERT_EQ(sigaction(SIGINT, &handler, &previous), 0);
	outputStarted(Output::Recording);
	startsSeenInHandler = 99;
	raise(SIGINT);
	sigaction(SIGINT, &previous, nullptr);
	EXPECT_EQ(startsSeenInHandler, 0u) << "the launch ran inside the signal handler";
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.calls.size(), 1u);
}
