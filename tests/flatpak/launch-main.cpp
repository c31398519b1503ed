// The plug-in's launching inside the test sandbox, on the event loop that its timers, the helper's replies and its
// signals arrive on.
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
