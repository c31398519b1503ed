#include "remote-control.hpp"
#include "vendor-requests.hpp"
#include "websocket-vendor.hpp"

#include <util/base.h>

void startRemoteControl()
{
	if (!websocket::registerVendor("quickmuster")) {
		blog(LOG_INFO, "obs-websocket not found; remote control is off");
		return;
	}
	websocket::registerRequest("LaunchLoadout", launchLoadoutRequest);
	websocket::registerRequest("QuitPrograms", quitProgramsRequest);
}

void stopRemoteControl()
{
	websocket::closeVendor();
}
