#pragma once

#include "front-end.hpp"
#include "log-capture.hpp"
#include "message-box-watch.hpp"

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct obs_module;
typedef struct obs_module obs_module_t;

// quickmuster.dll inside OBS's own MSVC-built libobs, hosted as OBS's front end hosts it on Windows: a QApplication
// on Qt's windows platform, the front end's callbacks handed to obs-frontend-api, obs_startup with the module
// configuration folder under %APPDATA%, the command line set before the module loads. libobs takes the command line
// once per process, so each test runs in a process of its own (ctest does that).
class DllHostTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	void startLibobs(const std::vector<std::string> &arguments);
	// obs_open_module on the built module; obs_init_module is separate, so a test can look in between.
	obs_module_t *openModule();
	// obs_init_module with the box watch running, so a box the module shows is recorded and answered. With a name,
	// a box is first left on the screen a moment and the whole screen saved as NAME.png, frame and title included.
	bool initModule(obs_module_t *module, const QString &boxScreenshot = QString());
	// FINISHED_LOADING, as OBS's main window sends it once every module has loaded.
	void finishLoading();
	// EXIT, as OBS's main window sends it when it closes, then obs_shutdown, which unloads the module.
	void shutdownLibobs();

	// Where OBS on Windows keeps the module's configuration, worked out from the user's Application Data folder
	// rather than asked of libobs: %APPDATA%/obs-studio/plugin_config/quickmuster/.
	static QString moduleConfigFolder();
	static QString configFile() { return moduleConfigFolder() + QStringLiteral("config.json"); }
	static void writeConfig(const QByteArray &text);
	// The folder of the host program, which holds the module and the helper programs.
	static QString programFolder();

	// The visible top-level windows with this title.
	static std::vector<QWidget *> windowsTitled(const QString &title);
	// Where the pictures go, in the build tree.
	static QString screenshotFolder();
	// Saves the window as Windows drew it, and the whole screen with it, as NAME.png and NAME-screen.png.
	static void screenshot(QWidget *window, const QString &name);
	// Saves the whole screen as NAME.png.
	static void screenshotScreen(const QString &name);
	// Runs the event loop for a while, so that Windows gets to draw what was shown.
	static void processEventsFor(int ms);

	std::vector<std::string> loadLog() const { return texts(loadLines); }
	std::vector<std::string> unloadLog() const { return texts(unloadLines); }
	std::vector<LogLine> loadLines;
	std::vector<LogLine> finishLines;
	std::vector<LogLine> unloadLines;
	MessageBoxWatch boxes;
	std::unique_ptr<FrontEnd> frontEnd;

private:
	static std::vector<std::string> texts(const std::vector<LogLine> &lines);
	std::vector<LogLine> linesSince(size_t mark) const;

	LogCapture log;
	QTemporaryDir temporary;
	std::unique_ptr<QApplication> application;
	bool libobsStarted = false;
	std::vector<std::string> commandLine;
};
