#include "remote-control.hpp"
#include "vendor-requests.hpp"
#include "websocket-vendor.hpp"

#include "launch/program-state.hpp"

#include <obs-data.h>
#include <obs.hpp>
#include <util/base.h>

static int eventListener = 0;

// ProgramStarted and ProgramExited, to every client that listens for the vendor's events.
static void emitProgramEvent(const ProgramEvent &event)
{
	OBSDataAutoRelease data = obs_data_create();
	obs_data_set_string(data, "loadout", event.loadout.c_str());
	obs_data_set_int(data, "index", static_cast<long long>(event.index));
	obs_data_set_string(data, "name", event.name.c_str());
	websocket::emitEvent(event.kind == ProgramEvent::Started ? "ProgramStarted" : "ProgramExited", data);
}

void startRemoteControl()
{
	if (!websocket::registerVendor("quickmuster")) {
		blog(LOG_INFO, "obs-websocket not found; remote control is off");
		return;
	}
	websocket::registerRequest("GetLoadouts", getLoadoutsRequest);
	websocket::registerRequest("GetStatus", getStatusRequest);
	websocket::registerRequest("LaunchLoadout", launchLoadoutRequest);
	websocket::registerRequest("QuitPrograms", quitProgramsRequest);
	eventListener = addProgramEventListener(emitProgramEvent);
}

void waitForRemoteRequests()
{
	websocket::waitForRequests();
}

void refuseRemoteRequests()
{
	websocket::refuseRequests();
}

void stopRemoteControl()
{
	if (eventListener)
		removeProgramEventListener(eventListener);
	eventListener = 0;
	websocket::closeVendor();
}

void abandonRemoteControl()
{
	if (eventListener)
		removeProgramEventListener(eventListener);
	eventListener = 0;
	websocket::forgetVendor();
}
