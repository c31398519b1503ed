/*
 * Builds the host in layers, X server, QApplication, then libobs with the module, and takes them
 * down in reverse. After SetUp a test calls startLibobs, openModule and initModule in that order;
 * shutdownLibobs is called by the test or left to TearDown. Log lines pile up in one list, of
 * which loading and unloading each keep the part added since their own mark.
 */
#include "host-fixture.hpp"

#include <QDir>

#include <obs.h>

#include <cstdlib>

static int testsInThisProcess = 0;
// Static because QApplication keeps using argc and argv for as long as it lives.
static int applicationArgc = 1;
static char applicationName[] = "quickmuster-host-tests";
static char *applicationArgv[] = {applicationName, nullptr};

void HostTest::SetUp()
{
	ASSERT_EQ(++testsInThisProcess, 1)
		<< "libobs takes the command line once per process: run one host test per process (ctest, or "
		   "--gtest_filter with a single test)";
	ASSERT_TRUE(temporary.isValid());
	xvfb = std::make_unique<XvfbServer>();
	ASSERT_FALSE(xvfb->display().empty()) << xvfb->error();
	// Set before the QApplication is made, which reads both variables as it starts.
	setenv("DISPLAY", xvfb->display().c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	application = std::make_unique<QApplication>(applicationArgc, applicationArgv);
}

void HostTest::TearDown()
{
	shutdownLibobs();
	application.reset();
	xvfb.reset();
}

void HostTest::startLibobs(const std::vector<std::string> &arguments)
{
	commandLine = {"obs"};
	commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
	// These point into commandLine, so it must not change once they are collected.
	std::vector<const char *> argv;
	for (const std::string &argument : commandLine)
		argv.push_back(argument.c_str());
	argv.push_back(nullptr);
	obs_set_cmdline_args(static_cast<int>(commandLine.size()), argv.data());

	ASSERT_TRUE(QDir().mkpath(configRoot()));
	ASSERT_TRUE(obs_startup("en-US", configRoot().toUtf8().constData(), nullptr));
	libobsStarted = true;
}

obs_module_t *HostTest::openModule()
{
	obs_module_t *module = nullptr;
	// The project's data folder, laid out as an install lays it out: the module reads its texts from there.
	EXPECT_EQ(obs_open_module(&module, QUICKMUSTER_MODULE_FILE, QUICKMUSTER_DATA_DIR), MODULE_SUCCESS);
	return module;
}

bool HostTest::initModule(obs_module_t *module)
{
	const size_t mark = log.lines.size();
	// A modal box keeps obs_init_module from returning; the watch's timer still fires in the box's
	// own event loop and answers it.
	boxes.start();
	const bool initialised = obs_init_module(module);
	boxes.stop();
	loadLines = linesSince(mark);
	return initialised;
}

void HostTest::shutdownLibobs()
{
	if (!libobsStarted)
		return;
	libobsStarted = false;
	const size_t mark = log.lines.size();
	// Unloading shows nothing, but a box it did show must not hang the test.
	boxes.start();
	obs_shutdown();
	boxes.stop();
	unloadLines = linesSince(mark);
}

std::vector<LogLine> HostTest::linesSince(size_t mark) const
{
	// With 3 lines at the mark and 7 now, this copies those at index 3 to 6.
	return std::vector<LogLine>(log.lines.begin() + static_cast<std::ptrdiff_t>(mark), log.lines.end());
}

std::vector<std::string> HostTest::texts(const std::vector<LogLine> &lines)
{
	std::vector<std::string> result;
	for (const LogLine &line : lines)
		result.push_back(line.text);
	return result;
}

QString HostTest::screenshotPath(const QString &name) const
{
	QDir().mkpath(QStringLiteral(QUICKMUSTER_HOST_SCREENSHOTS));
	return QStringLiteral(QUICKMUSTER_HOST_SCREENSHOTS "/") + name + QStringLiteral(".png");
}
