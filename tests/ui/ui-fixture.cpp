#include "ui-fixture.hpp"
#include "libobs-host.hpp"

#include "ui/settings-window-pointer.hpp"
#include "ui/launch-outcomes.hpp"
#include "ui/launch-widget.hpp"
#include "ui/quit-outcomes.hpp"
#include "ui/settings-widget.hpp"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

void UiTest::SetUp()
{
	FakePlatformTest::SetUp();
	// As the module's load does, with the registry of this test.
	followLaunchOutcomes();
	libobsHost::dropModuleConfig();
	ASSERT_TRUE(files.isValid());
	// The launch prompt is modal but shown without blocking: it waits for the test, not the other way round.
	unexpectedModal =
		std::make_unique<UnexpectedModalGuard>([](QWidget *window) { return window == launchPrompt; });
}

void UiTest::TearDown()
{
	unexpectedModal.reset();
	closeModalWindows();
	delete settingsWindow;
	EXPECT_EQ(settingsWindow, nullptr);
	// A launch or quit of this test is no later test's last one; the module's unload stops following both too.
	stopFollowingLaunchOutcomes();
	stopFollowingQuits();
	FakePlatformTest::TearDown();
	QApplication::processEvents();
}

QString UiTest::moduleConfigFile()
{
	const QString file = libobsHost::useModuleConfig();
	log.lines.clear();
	return file;
}

QString UiTest::makeFile(const QString &name)
{
	const QString path = files.filePath(name);
	QFile file(path);
	EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
	return path;
}

ProgramEntry UiTest::programFile(const QString &name, bool minimized)
{
	const QFileInfo file(makeFile(name));
	return {file.absolutePath().toStdString(), file.fileName().toStdString(), minimized};
}
