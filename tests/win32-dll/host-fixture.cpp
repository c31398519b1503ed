/*
 * Runs libobs and the module's DLL inside a test process, with FrontEnd in the place of OBS's
 * window. A test writes a configuration if it needs one, then calls startLibobs, openModule,
 * initModule and finishLoading in that order; shutdownLibobs ends it, from the test or from
 * TearDown. Loading, finishing and unloading each keep the log lines written meanwhile, so a test
 * can check each phase separately.
 */
#include "host-fixture.hpp"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <obs.h>
#include <util/platform.h>

#include <shlobj.h>
#include <windows.h>

static int testsInThisProcess = 0;
// QApplication keeps references to argc and argv for as long as it lives, so they must outlast the
// fixture and cannot be locals of SetUp.
static int applicationArgc = 1;
static char applicationName[] = "quickmuster-dll-host";
static char *applicationArgv[] = {applicationName, nullptr};

void DllHostTest::SetUp()
{
	ASSERT_EQ(++testsInThisProcess, 1)
		<< "libobs takes the command line once per process: run one test per process (ctest, or "
		   "--gtest_filter with a single test)";
	ASSERT_TRUE(temporary.isValid());
	// The prefix is the layer's own and its tests run one at a time: each starts without a configuration.
	QDir(moduleConfigFolder()).removeRecursively();
	application = std::make_unique<QApplication>(applicationArgc, applicationArgv);
	frontEnd = std::make_unique<FrontEnd>();
}

void DllHostTest::TearDown()
{
	// The order counts: the module leaves while the front end can still answer its calls, and the
	// window goes before the QApplication that every widget needs.
	shutdownLibobs();
	frontEnd.reset();
	application.reset();
}

void DllHostTest::startLibobs(const std::vector<std::string> &arguments)
{
	commandLine = {"obs64.exe"};
	commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
	// These pointers lead into the strings of commandLine, which must not change before libobs has
	// been given them. The closing null is not part of the count.
	std::vector<const char *> argv;
	for (const std::string &argument : commandLine)
		argv.push_back(argument.c_str());
	argv.push_back(nullptr);
	obs_set_cmdline_args(static_cast<int>(commandLine.size()), argv.data());

	// The callbacks have to be in place before a module can load. The later steps build on one
	// another too: libobsStarted is set only after obs_startup succeeds, so a failed start is not
	// shut down.
	ASSERT_TRUE(frontEnd->install());
	// The folder OBS's front end gives libobs on Windows, made by libobs's own call.
	char configPath[512];
	ASSERT_GT(os_get_config_path(configPath, sizeof(configPath), "obs-studio/plugin_config"), 0);
	ASSERT_TRUE(obs_startup("en-US", configPath, nullptr));
	libobsStarted = true;
	frontEnd->serveLibobs();
}

obs_module_t *DllHostTest::openModule()
{
	obs_module_t *module = nullptr;
	const QString file = programFolder() + QStringLiteral("/quickmuster.dll");
	// The project's data folder, laid out as the zip lays it out: the module reads its texts from there.
	EXPECT_EQ(obs_open_module(&module, file.toUtf8().constData(), QUICKMUSTER_DATA_DIR), MODULE_SUCCESS);
	return module;
}

bool DllHostTest::initModule(obs_module_t *module, const QString &boxScreenshot)
{
	const size_t mark = log.lines.size();
	QTimer beforeTheWatch;
	int ticksShown = 0;
	// A modal box opened while the module loads runs its own event loop, so this timer fires
	// inside obs_init_module. Only ticks with a box on screen are counted: the 25th, at 20 ms
	// each, comes about half a second after the box appears. Then the picture is taken and boxes
	// takes over.
	QObject::connect(&beforeTheWatch, &QTimer::timeout, [&] {
		if (!QApplication::activeModalWidget() || ++ticksShown < 25)
			return;
		screenshotScreen(boxScreenshot);
		beforeTheWatch.stop();
		boxes.start();
	});
	if (boxScreenshot.isEmpty())
		boxes.start();
	else
		beforeTheWatch.start(20);
	const bool initialised = obs_init_module(module);
	// Both are stopped whatever happened, as a box may never have appeared.
	beforeTheWatch.stop();
	boxes.stop();
	loadLines = linesSince(mark);
	return initialised;
}

void DllHostTest::finishLoading()
{
	const size_t mark = log.lines.size();
	frontEnd->sendEvent(OBS_FRONTEND_EVENT_FINISHED_LOADING);
	finishLines = linesSince(mark);
}

void DllHostTest::shutdownLibobs()
{
	if (!libobsStarted)
		return;
	// Cleared first, so that TearDown does nothing when the test has already shut libobs down.
	libobsStarted = false;
	const size_t mark = log.lines.size();
	boxes.start();
	// The event goes out while libobs and the module are still up, so the module's callback can
	// act on it before obs_shutdown unloads the module.
	frontEnd->sendEvent(OBS_FRONTEND_EVENT_EXIT);
	obs_shutdown();
	boxes.stop();
	unloadLines = linesSince(mark);
}

QString DllHostTest::moduleConfigFolder()
{
	wchar_t appData[MAX_PATH];
	if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData)))
		return QString();
	return QDir::fromNativeSeparators(QString::fromWCharArray(appData)) +
	       QStringLiteral("/obs-studio/plugin_config/quickmuster/");
}

void DllHostTest::writeConfig(const QByteArray &text)
{
	ASSERT_TRUE(QDir().mkpath(moduleConfigFolder()));
	QFile file(configFile());
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	// A short write fails the test here. The file is closed on return, so the whole text is on
	// disk before libobs starts.
	ASSERT_EQ(file.write(text), text.size());
}

QString DllHostTest::programFolder()
{
	wchar_t module[MAX_PATH];
	// A null module stands for the running executable, so the DLL is looked for beside the test
	// program.
	GetModuleFileNameW(nullptr, module, MAX_PATH);
	return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(module))).path();
}

std::vector<QWidget *> DllHostTest::windowsTitled(const QString &title)
{
	std::vector<QWidget *> found;
	for (QWidget *widget : QApplication::topLevelWidgets()) {
		// topLevelWidgets lists hidden windows too, such as a dialog that was closed but not
		// deleted.
		if (widget->isVisible() && widget->windowTitle() == title)
			found.push_back(widget);
	}
	return found;
}

QString DllHostTest::screenshotFolder()
{
	QDir().mkpath(QStringLiteral(QUICKMUSTER_SCREENSHOTS));
	return QStringLiteral(QUICKMUSTER_SCREENSHOTS);
}

void DllHostTest::screenshot(QWidget *window, const QString &name)
{
	const QString path = screenshotFolder() + QStringLiteral("/") + name;
	// grab renders only the widget itself; the second picture shows the screen with whatever else
	// is on it.
	EXPECT_TRUE(window->grab().save(path + QStringLiteral(".png")));
	screenshotScreen(name + QStringLiteral("-screen"));
}

void DllHostTest::screenshotScreen(const QString &name)
{
	const QString path = screenshotFolder() + QStringLiteral("/") + name + QStringLiteral(".png");
	EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path));
}

// Unlike a sleep, this keeps timers, queued calls and painting going while it waits.
void DllHostTest::processEventsFor(int ms)
{
	QEventLoop loop;
	QTimer::singleShot(ms, &loop, &QEventLoop::quit);
	loop.exec();
}

std::vector<LogLine> DllHostTest::linesSince(size_t mark) const
{
	// mark is the number of lines logged before the phase began. The log may only grow in between,
	// or the start would lie past the end.
	return std::vector<LogLine>(log.lines.begin() + static_cast<std::ptrdiff_t>(mark), log.lines.end());
}

std::vector<std::string> DllHostTest::texts(const std::vector<LogLine> &lines)
{
	std::vector<std::string> result;
	for (const LogLine &line : lines)
		result.push_back(line.text);
	return result;
}
