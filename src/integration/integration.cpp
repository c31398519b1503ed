#include "integration.hpp"
#include "dock.hpp"
#include "hotkeys.hpp"
#include "remote-control.hpp"
#include "trigger-launches.hpp"

#include "ui/settings-window-pointer.hpp"

#include <obs-frontend-api.h>

namespace {

// The front-end events of the outputs a loadout can be launched on.
struct OutputEvent {
	obs_frontend_event event;
	Output output;
	bool started;
};

const OutputEvent outputEvents[] = {
	{OBS_FRONTEND_EVENT_STREAMING_STARTED, Output::Streaming, true},
	{OBS_FRONTEND_EVENT_STREAMING_STOPPED, Output::Streaming, false},
	{OBS_FRONTEND_EVENT_RECORDING_STARTED, Output::Recording, true},
	{OBS_FRONTEND_EVENT_RECORDING_STOPPED, Output::Recording, false},
	{OBS_FRONTEND_EVENT_REPLAY_BUFFER_STARTED, Output::ReplayBuffer, true},
	{OBS_FRONTEND_EVENT_REPLAY_BUFFER_STOPPED, Output::ReplayBuffer, false},
	{OBS_FRONTEND_EVENT_VIRTUALCAM_STARTED, Output::VirtualCamera, true},
	{OBS_FRONTEND_EVENT_VIRTUALCAM_STOPPED, Output::VirtualCamera, false},
};

// Front-end events arrive on the UI thread.
void onFrontendEvent(enum obs_frontend_event event, void *)
{
	for (const OutputEvent &output : outputEvents) {
		if (output.event != event)
			continue;
		if (output.started)
			outputStarted(output.output);
		else
			outputStopped(output.output);
		return;
	}
	if (event == OBS_FRONTEND_EVENT_FINISHED_LOADING) {
		// obs-websocket loads after the per-user modules: its interface exists only now.
		startRemoteControl();
		addDock();
	} else if (event == OBS_FRONTEND_EVENT_EXIT) {
		closeSettingsWindowWithoutAsking();
		saveHotkeyBindings();
		stopRemoteControl();
	}
}

} // namespace

void loadIntegration()
{
	registerHotkeys();
	obs_frontend_add_event_callback(onFrontendEvent, nullptr);
}

void unloadIntegration()
{
	obs_frontend_remove_event_callback(onFrontendEvent, nullptr);
	removeDock();
	unregisterHotkeys();
}
