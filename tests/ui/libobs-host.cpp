/*
 * Starts libobs at the first call that needs it and keeps it, with its display and configuration
 * folder, in one static Host for the rest of the run. A failed start leaves the Host in place, so
 * it is not tried again and useModuleConfig() reports the missing module instead. shutdown() ends
 * libobs before it releases what libobs was using.
 */
#include "libobs-host.hpp"

#include "config/module-handle.hpp"
#include "xvfb-server.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <obs-module.h>
#include <obs.h>

#include <memory>

namespace {

struct Host {
	XvfbServer display;
	QTemporaryDir configRoot;
	obs_module_t *module = nullptr;
	bool started = false;
};

} // namespace

static std::unique_ptr<Host> host;

static bool start()
{
	host = std::make_unique<Host>();
	if (!host->configRoot.isValid()) {
		ADD_FAILURE() << "no temporary folder for the module configurations";
		return false;
	}
	if (host->display.display().empty()) {
		ADD_FAILURE() << host->display.error();
		return false;
	}
	// Has to be set before obs_startup(), which connects to the X display on Linux.
	qputenv("DISPLAY", QByteArray::fromStdString(host->display.display()));
	if (!obs_startup("en-US", host->configRoot.path().toUtf8().constData(), nullptr)) {
		ADD_FAILURE() << "obs_startup failed";
		return false;
	}
	// Set before the module is opened, so that shutdown() still ends libobs when opening fails.
	host->started = true;
	const int result = obs_open_module(&host->module, QUICKMUSTER_MODULE_FILE,
					   host->configRoot.filePath(QStringLiteral("data")).toUtf8().constData());
	if (result != MODULE_SUCCESS || !host->module) {
		ADD_FAILURE() << "obs_open_module on " << QUICKMUSTER_MODULE_FILE << " failed: " << result;
		return false;
	}
	return true;
}

namespace libobsHost {

QString useModuleConfig()
{
	if (!host && !start())
		return QString();
	if (!host->module) {
		ADD_FAILURE() << "libobs could not be started earlier in this run";
		return QString();
	}
	setModuleHandle(host->module);
	const QString folder = host->configRoot.filePath(QStringLiteral("quickmuster"));
	// Removes the whole folder, so backups beside config.json go too. It is not created again
	// here.
	QDir(folder).removeRecursively();
	return folder + QStringLiteral("/config.json");
}

void dropModuleConfig()
{
	setModuleHandle(nullptr);
}

obs_module_t *moduleWithData(const QString &dataFolder)
{
	if (!host && !start())
		return nullptr;
	obs_module_t *module = nullptr;
	const int result = obs_open_module(&module, QUICKMUSTER_MODULE_FILE, dataFolder.toUtf8().constData());
	if (result != MODULE_SUCCESS || !module) {
		ADD_FAILURE() << "obs_open_module on " << QUICKMUSTER_MODULE_FILE << " with the data folder "
			      << dataFolder.toStdString() << " failed: " << result;
		return nullptr;
	}
	return module;
}

void shutdown()
{
	if (!host)
		return;
	// Withdrawn first, because obs_shutdown() frees the module the handle points to.
	setModuleHandle(nullptr);
	if (host->started)
		obs_shutdown();
	host.reset();
}

} // namespace libobsHost
