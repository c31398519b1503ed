#pragma once

#include "log-capture.hpp"
#include "message-box-watch.hpp"
#include "xvfb-server.hpp"

#include <obs-config.h>

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

struct obs_module;
typedef struct obs_module obs_module_t;

// The built module inside a real libobs context, as OBS's front end hosts it: a private X server, a QApplication on
// it, obs_startup with a module configuration folder of its own, the command line set before the module loads.
// libobs takes the command line once per process, so each test runs in a process of its own (ctest does that).
class HostTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// obs_set_cmdline_args with the program name and these arguments, then obs_startup.
	void startLibobs(const std::vector<std::string> &arguments);
	// obs_open_module on the built module; obs_init_module is separate, so a test can look in between.
	obs_module_t *openModule();
	// obs_init_module with the box watch running, so a box the module shows is recorded and answered.
	bool initModule(obs_module_t *module);
	void shutdownLibobs();

	QString root() const { return temporary.path(); }
	// The folder given to obs_startup, and the one libobs derives from it for this module.
	QString configRoot() const { return temporary.filePath(QStringLiteral("config")); }
	QString moduleConfigFolder() const { return configRoot() + QStringLiteral("/quickmuster/"); }
	QString screenshotPath(const QString &name) const;

	// What the module logged while it loaded, and while libobs shut down and unloaded it.
	std::vector<std::string> loadLog() const { return texts(loadLines); }
	// What every load logs here: without OBS's front end its registrations can only be refused, and libobs says so.
	// The dock is added while the module loads, in the way of the OBS built against (OBS 30 first reads whether its
	// saved layout names the dock); without a front end each call is refused.
	static std::vector<std::string> refusedByTheMissingFrontEnd()
	{
		return
		{
			"Tried to call obs_frontend_add_tools_menu_item with no callbacks!",
#if LIBOBS_API_MAJOR_VER >= 30
				"Tried to call obs_frontend_get_global_config with no callbacks!",
				"Tried to call obs_frontend_add_dock_by_id with no callbacks!",
#else
				"Tried to call obs_frontend_get_main_window with no callbacks!",
#endif
				"Tried to call obs_frontend_add_event_callback with no callbacks!"
		};
	}
	std::vector<std::string> unloadLog() const
	{
		return texts(unloadLines);
	}
	std::vector<LogLine> loadLines;
	std::vector<LogLine> unloadLines;
	MessageBoxWatch boxes;

private:
	static std::vector<std::string> texts(const std::vector<LogLine> &lines);
	std::vector<LogLine> linesSince(size_t mark) const;

	LogCapture log;
	QTemporaryDir temporary;
	std::unique_ptr<XvfbServer> xvfb;
	std::unique_ptr<QApplication> application;
	bool libobsStarted = false;
	std::vector<std::string> commandLine;
};
