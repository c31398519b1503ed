#include "integration.hpp"
#include "dock.hpp"
#include "hotkeys.hpp"
#include "interrupts.hpp"
#include "remote-control.hpp"
#include "trigger-launches.hpp"
#include "ui-task.hpp"

#include "ui/settings-window-pointer.hpp"

#include <obs-frontend-api.h>
#include <obs.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {

// The front-end events of the outputs a loadout can be launched on. The virtual camera tells no stopping.
enum class Phase { Started, Stopping, Stopped };

struct OutputEvent {
	obs_frontend_event event;
	Output output;
	Phase phase;
};

const OutputEvent outputEvents[] = {
	{OBS_FRONTEND_EVENT_STREAMING_STARTED, Output::Streaming, Phase::Started},
	{OBS_FRONTEND_EVENT_STREAMING_STOPPING, Output::Streaming, Phase::Stopping},
	{OBS_FRONTEND_EVENT_STREAMING_STOPPED, Output::Streaming, Phase::Stopped},
	{OBS_FRONTEND_EVENT_RECORDING_STARTED, Output::Recording, Phase::Started},
	{OBS_FRONTEND_EVENT_RECORDING_STOPPING, Output::Recording, Phase::Stopping},
	{OBS_FRONTEND_EVENT_RECORDING_STOPPED, Output::Recording, Phase::Stopped},
	{OBS_FRONTEND_EVENT_REPLAY_BUFFER_STARTED, Output::ReplayBuffer, Phase::Started},
	{OBS_FRONTEND_EVENT_REPLAY_BUFFER_STOPPING, Output::ReplayBuffer, Phase::Stopping},
	{OBS_FRONTEND_EVENT_REPLAY_BUFFER_STOPPED, Output::ReplayBuffer, Phase::Stopped},
	{OBS_FRONTEND_EVENT_VIRTUALCAM_STARTED, Output::VirtualCamera, Phase::Started},
	{OBS_FRONTEND_EVENT_VIRTUALCAM_STOPPED, Output::VirtualCamera, Phase::Stopped},
};

// From OBS's exit until it has been handled in full, on the UI thread with nothing of the plug-in's below it.
std::atomic<bool> exitPending{false};

// Remote control first, so that no request acts from here on; then what is due, before the work still queued is
// dropped. Without obs-websocket, as at unload, remote control is only let go.
void finishExit(bool websocketThere)
{
	if (!exitPending.exchange(false))
		return;
	const UiWork running;
	if (websocketThere)
		stopRemoteControl();
	else
		abandonRemoteControl();
	closeSettingsWindowWithoutAsking();
	saveHotkeyBindings();
	endDueTriggeredPrograms();
	closeUiTasks();
}

// The exit may come off the UI thread, or over the plug-in's own work, when OBS ends from inside a signal handler the
// plug-in could not defer (interrupts.hpp). Then only what is safe there happens at once: requests are refused and
// queued work is dropped; the rest follows on the UI thread once the event loop is back, before OBS unloads the
// modules (or at unload, in a host without an event loop).
void onExit()
{
	exitPending = true;
	if (obs_in_task_thread(OBS_TASK_UI) && !insideInterruptHandler() && !UiWork::underWay()) {
		finishExit(true);
		return;
	}
	refuseRemoteRequests();
	closeUiTasks();
	if (QCoreApplication::instance())
		QMetaObject::invokeMethod(
			QCoreApplication::instance(), [] { finishExit(true); }, Qt::QueuedConnection);
}

// Front-end events arrive on the UI thread.
void onFrontendEvent(enum obs_frontend_event event, void *)
{
	if (event == OBS_FRONTEND_EVENT_EXIT) {
		onExit();
		return;
	}
	const UiWork running;
	for (const OutputEvent &output : outputEvents) {
		if (output.event != event)
			continue;
		if (output.phase == Phase::Started)
			outputStarted(output.output);
		else if (output.phase == Phase::Stopping)
			outputStopping(output.output);
		else
			outputStopped(output.output);
		return;
	}
	if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING) {
		// obs-websocket loads after the per-user modules: its interface exists only now.
		startRemoteControl();
		placeNewDock();
	}
}

} // namespace

void loadIntegration()
{
	openUiTasks();
	deferInterruptsToEventLoop();
	registerHotkeys();
	// Before OBS restores its saved dock layout, which follows the loading of the modules.
	addDock();
	obs_frontend_add_event_callback(onFrontendEvent, nullptr);
}

void unloadIntegration()
{
	finishExit(false);
	closeUiTasks();
	// obs-websocket may still call in, even after its requests were taken back.
	waitForRemoteRequests();
	obs_frontend_remove_event_callback(onFrontendEvent, nullptr);
	removeDock();
	unregisterHotkeys();
	restoreInterrupts();
}
