// The file pickers' cases on Qt's offscreen platform, with the platform layer the module links.
#include "launch/platform/platform.hpp"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	// Listing the cases at build time as well, where no display is.
	qputenv("QT_QPA_PLATFORM", "offscreen");
	QApplication application(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	platform::shutdown();
	return result;
}
