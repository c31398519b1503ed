// The reaper watches launched programs on the Qt event loop, as inside OBS; the tests run that loop while they wait.
#include "launch/platform/platform.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	// As the module's unload does, while the event loop still exists.
	platform::shutdown();
	return result;
}
