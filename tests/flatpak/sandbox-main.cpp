// The host path's cases run inside the test sandbox (in-sandbox), on the event loop that the client's replies and
// the helper's signals arrive on.
#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
	QCoreApplication app(argc, argv);
	::testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
