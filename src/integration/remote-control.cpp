#include "remote-control.hpp"
#include "websocket-vendor.hpp"

#include <util/base.h>

void startRemoteControl()
{
	if (!websocket::registerVendor("quickmuster")) {
		blog(LOG_INFO, "obs-websocket not found; remote control is off");
		return;
	}
}

void stopRemoteControl()
{
	websocket::closeVendor();
}
