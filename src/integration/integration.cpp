#include "integration.hpp"
#include "dock.hpp"
#include "hotkeys.hpp"
#include "remote-control.hpp"
#include "trigger-launches.hpp"

#include "ui/settings-window-pointer.hpp"

#include <obs-frontend-api.h>

// Front-end events arrive on the UI thread.
static void onFrontendEvent(enum obs_frontend_event event, void *)
{
	switch (event) {
	case OBS_FRONTEND_EVENT_FINISHED_LOADING:
		// obs-websocket loads after the per-user modules: its interface exists only now.
		startRemoteControl();
		addDock();
		break;
	case OBS_FRONTEND_EVENT_STREAMING_STARTED:
		outputStarted(Output::Streaming);
		break;
	case OBS_FRONTEND_EVENT_STREAMING_STOPPED:
		outputStopped(Output::Streaming);
		break;
	case OBS_FRONTEND_EVENT_RECORDING_STARTED:
		outputStarted(Output::Recording);
		break;
	case OBS_FRONTEND_EVENT_RECORDING_STOPPED:
		outputStopped(Output::Recording);
		break;
	case OBS_FRONTEND_EVENT_REPLAY_BUFFER_STARTED:
		outputStarted(Output::ReplayBuffer);
		break;
	case OBS_FRONTEND_EVENT_REPLAY_BUFFER_STOPPED:
		outputStopped(Output::ReplayBuffer);
		break;
	case OBS_FRONTEND_EVENT_VIRTUALCAM_STARTED:
		outputStarted(Output::VirtualCamera);
		break;
	case OBS_FRONTEND_EVENT_VIRTUALCAM_STOPPED:
		outputStopped(Output::VirtualCamera);
		break;
	case OBS_FRONTEND_EVENT_EXIT:
		closeSettingsWindowWithoutAsking();
		saveHotkeyBindings();
		stopRemoteControl();
		break;
	default:
		break;
	}
}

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
