#include "libobs-host.hpp"

#include <gtest/gtest.h>

#include <QApplication>

static QtMessageHandler qtHandler = nullptr;

// The offscreen platform says for every window that it cannot do what only a real screen can; that is no news here.
static void dropOffscreenLimits(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
	if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support")))
		return;
	qtHandler(type, context, message);
}

// The widgets need an application object for their whole life; the platform (offscreen) comes from the environment.
int main(int argc, char **argv)
{
	qtHandler = qInstallMessageHandler(dropOffscreenLimits);
	QApplication application(argc, argv);
	testing::InitGoogleTest(&argc, argv);
	const int result = RUN_ALL_TESTS();
	libobsHost::shutdown();
	return result;
}
