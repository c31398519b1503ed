#include "libobs-host.hpp"

#include <gtest/gtest.h>

#include <QApplication>

// The widgets need an application object for their whole life; the platform (offscreen) comes from the environment.
int main(int argc, char **argv)
{
	QApplication application(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	libobsHost::shutdown();
	return result;
}
