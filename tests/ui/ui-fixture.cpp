#include "ui-fixture.hpp"
#include "libobs-host.hpp"
#include "modal-answer.hpp"

#include "plugin/settings-window-pointer.hpp"
#include "ui/settings-widget.hpp"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

void UiTest::SetUp()
{
	config = Config();
	fake.reset();
	launchedProcesses.clear();
	libobsHost::dropModuleConfig();
	ASSERT_TRUE(files.isValid());
}

void UiTest::TearDown()
{
	closeModalWindows();
	delete settingsWindow;
	EXPECT_EQ(settingsWindow, nullptr);
	launchedProcesses.clear();
	QApplication::processEvents();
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
