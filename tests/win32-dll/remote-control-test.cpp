#include "host-fixture.hpp"

#include <util/base.h>

TEST_F(DllHostTest, FinishedLoadingWithoutObsWebsocketSaysRemoteControlIsOff)
{
	startLibobs({});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	ASSERT_TRUE(initModule(module));
	// obs-websocket loads after per-user modules, so the module looks for it only once OBS has loaded.
	EXPECT_EQ(loadLog(), std::vector<std::string>());

	finishLoading();
	// A plug-in that is not installed is no fault.
	EXPECT_EQ(finishLines, (std::vector<LogLine>{{LOG_INFO, "obs-websocket not found; remote control is off"}}));
}
