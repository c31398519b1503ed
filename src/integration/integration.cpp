#include "integration.hpp"
#include "dock.hpp"
#include "hotkeys.hpp"
#include "remote-control.hpp"
#include "trigger-launches.hpp"
#include "ui-task.hpp"

#include "ui/settings-window-pointer.hpp"

#include <obs-frontend-api.h>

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

// Front-end events arrive on the UI thread.
void onFrontendEvent(enum obs_frontend_event event, void *)
{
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
		addDock();
	} else if (event == OBS_FRONTEND_EVENT_EXIT) {
		// Remote control first, so that no request acts from here on; then what is due, before the work still
		// queued is dropped.
		stopRemoteControl();
		closeSettingsWindowWithoutAsking();
		saveHotkeyBindings();
		endDueTriggeredPrograms();
		closeUiTasks();
	}
}

} // namespace

void loadIntegration()
{
	openUiTasks();
	registerHotkeys();
	obs_frontend_add_event_callback(onFrontendEvent, nullptr);
}

void unloadIntegration()
{
	closeUiTasks();
	// obs-websocket may still call in, even after its requests were taken back.
	waitForRemoteRequests();
	obs_frontend_remove_event_callback(onFrontendEvent, nullptr);
	removeDock();
	unregisterHotkeys();
}
