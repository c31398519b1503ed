#include "integration.hpp"
#include "hotkeys.hpp"
#include "remote-control.hpp"

#include "ui/settings-window-pointer.hpp"

#include <obs-frontend-api.h>

// Front-end events arrive on the UI thread.
static void onFrontendEvent(enum obs_frontend_event event, void *)
{
	switch (event) {
	case OBS_FRONTEND_EVENT_FINISHED_LOADING:
		// obs-websocket loads after the per-user modules: its interface exists only now.
		startRemoteControl();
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
	unregisterHotkeys();
}
