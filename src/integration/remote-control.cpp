/*
 * Joins the plug-in's launching code to the obs-websocket vendor: requests come in through
 * handlers registered at the start, and program events and launch outcomes go out through two
 * listeners. Each listener packs what it is given into an obs_data object and hands it to
 * emitEvent. Both ways of ending remove the listeners first and differ only in whether
 * obs-websocket is still called.
 */
#include "remote-control.hpp"
#include "vendor-requests.hpp"
#include "websocket-vendor.hpp"

#include "launch/launch.hpp"
#include "ui/launch-outcomes.hpp"

#include <obs-data.h>
#include <obs.hpp>
#include <util/base.h>

// Zero stands for no listener, here and in the next one.
static int eventListener = 0;
static int outcomeListener = 0;

// ProgramStarted and ProgramExited, to every client that listens for the vendor's events.
static void emitProgramEvent(const ProgramEvent &event)
{
	OBSDataAutoRelease data = obs_data_create();
	obs_data_set_string(data, "loadout", event.loadout.c_str());
	obs_data_set_int(data, "index", static_cast<long long>(event.index));
	obs_data_set_string(data, "name", event.name.c_str());
	// A ProgramStarted event has no "restarting" field at all, rather than a false one.
	if (event.kind == ProgramEvent::Exited)
		obs_data_set_bool(data, "restarting", event.restarting);
	websocket::emitEvent(event.kind == ProgramEvent::Started ? "ProgramStarted" : "ProgramExited", data);
}

// LaunchOutcome, whenever what a launch came to changes; launchId is the one LaunchLoadout answered with.
static void emitLaunchOutcome(const LaunchOutcome &outcome)
{
	const LaunchSummary &summary = outcome.summary;
	obs_data_t *data = obs_data_create();
	obs_data_set_string(data, "loadout", outcome.loadout.name.c_str());
	obs_data_set_int(data, "launchId", static_cast<long long>(summary.launchId));
	obs_data_set_int(data, "started", summary.started);
	obs_data_set_int(data, "alreadyRunning", summary.alreadyRunning);
	obs_data_set_int(data, "failed", summary.failed);
	obs_data_set_int(data, "waiting", summary.waiting);
	obs_data_set_int(data, "disabled", summary.disabled);
	websocket::emitEvent("LaunchOutcome", data);
	obs_data_release(data);
}

// Resetting both to zero lets this run again, or without a successful start, and do nothing.
static void stopListening()
{
	if (eventListener)
		removeProgramEventListener(eventListener);
	eventListener = 0;
	if (outcomeListener)
		removeLaunchOutcomeListener(outcomeListener);
	outcomeListener = 0;
}

void startRemoteControl()
{
	// The vendor has to exist first, since registerRequest does nothing without one. On failure
	// the listeners are not added either, so no event data is built for nobody.
	if (!websocket::registerVendor("quickmuster")) {
		blog(LOG_INFO, "obs-websocket not found; remote control is off");
		return;
	}
	websocket::registerRequest("GetLoadouts", getLoadoutsRequest);
	websocket::registerRequest("GetStatus", getStatusRequest);
	websocket::registerRequest("LaunchLoadout", launchLoadoutRequest);
	websocket::registerRequest("QuitPrograms", quitProgramsRequest);
	eventListener = addProgramEventListener(emitProgramEvent);
	outcomeListener = addLaunchOutcomeListener(emitLaunchOutcome);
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
	// With the listeners gone first, no program event is sent through a vendor that is being
	// closed.
	stopListening();
	websocket::closeVendor();
}

void abandonRemoteControl()
{
	stopListening();
	websocket::forgetVendor();
}
