// The reaper watches launched programs on the Qt event loop, as inside OBS; the tests run that loop while they wait.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
