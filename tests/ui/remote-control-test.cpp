// Without obs-websocket (this host loads no other module) remote control is off, says so once, and nothing breaks.
#include "libobs-host.hpp"
#include "ui-fixture.hpp"

#include "integration/remote-control.hpp"

#include <util/base.h>

TEST_F(UiTest, WithoutObsWebsocketRemoteControlIsOffAndSaysSo)
{
	ASSERT_FALSE(moduleConfigFile().isEmpty()) << "libobs did not start";
	log.lines.clear();
	startRemoteControl();
	EXPECT_EQ(log.lines, (std::vector<LogLine>{{LOG_INFO, "obs-websocket not found; remote control is off"}}));
	stopRemoteControl();
	config.loadouts = {Loadout{"Stream", {programFile("chat.exe")}}};
	EXPECT_TRUE(launchLoadout("Stream")) << "launching works as before";
}
