// Work queued on OBS's UI thread, as an output's front-end event or a rerouted hotkey queues it, runs once the event
// loop is back, never inside the caller, although OBS's own task handler runs such a task at once there.
#include "libobs-host.hpp"
#include "ui-fixture.hpp"

#include "integration/trigger-launches.hpp"

#include <QCoreApplication>

#include <obs.h>

// As OBS's main window runs UI tasks: through its event loop from other threads, at once on its own.
static void runAsObsDoes(obs_task_t task, void *param, bool wait)
{
	QMetaObject::invokeMethod(
		QCoreApplication::instance(), [task, param] { task(param); },
		wait ? Qt::BlockingQueuedConnection : Qt::AutoConnection);
}

TEST_F(UiTest, AnOutputsStartLaunchesItsLoadoutOnlyOnceItsEventIsOver)
{
	ASSERT_FALSE(moduleConfigFile().isEmpty()) << "libobs did not start";
	obs_set_ui_task_handler(runAsObsDoes);
	config.loadouts = {Loadout{"Stream", {programFile("chat.exe")}}};
	config.loadouts[0].launchOn = {"recording"};

	outputStarted(Output::Recording);
	EXPECT_TRUE(fake.calls.empty()) << "launched inside the output's event";
	QCoreApplication::processEvents();
	EXPECT_EQ(fake.calls.size(), 1u);

	outputStopped(Output::Recording);
	QCoreApplication::processEvents();
	obs_set_ui_task_handler(nullptr);
}
