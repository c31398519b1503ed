#include "libobs-host.hpp"

#include "config/module-handle.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <obs-module.h>
#include <obs.h>

#include <memory>

namespace {

struct Host {
	QProcess display;
	QTemporaryDir configRoot;
	obs_module_t *module = nullptr;
	bool started = false;
};

} // namespace

static std::unique_ptr<Host> host;

// Xvfb picks a free display number itself and writes it to its standard output. It ends when its last client goes,
// so a test run that crashes does not leave it behind.
static bool startDisplay(QProcess &display)
{
	display.start(QStringLiteral("Xvfb"),
		      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-terminate"),
		       QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
		       QStringLiteral("0"), QStringLiteral("640x480x24")});
	if (!display.waitForStarted(5000)) {
		ADD_FAILURE() << "Xvfb did not start: " << display.errorString().toStdString();
		return false;
	}
	QByteArray number;
	for (int wait = 0; wait < 50 && !number.contains('\n'); wait++) {
		display.waitForReadyRead(100);
		number += display.readAllStandardOutput();
	}
	number = number.trimmed();
	if (number.isEmpty()) {
		ADD_FAILURE() << "Xvfb gave no display number";
		return false;
	}
	qputenv("DISPLAY", ":" + number);
	return true;
}

static bool start()
{
	host = std::make_unique<Host>();
	if (!host->configRoot.isValid()) {
		ADD_FAILURE() << "no temporary folder for the module configurations";
		return false;
	}
	if (!startDisplay(host->display))
		return false;
	if (!obs_startup("en-US", host->configRoot.path().toUtf8().constData(), nullptr)) {
		ADD_FAILURE() << "obs_startup failed";
		return false;
	}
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
	QDir(folder).removeRecursively();
	return folder + QStringLiteral("/config.json");
}

void dropModuleConfig()
{
	setModuleHandle(nullptr);
}

void shutdown()
{
	if (!host)
		return;
	setModuleHandle(nullptr);
	if (host->started)
		obs_shutdown();
	host->display.terminate();
	if (!host->display.waitForFinished(3000))
		host->display.kill();
	host->display.waitForFinished(1000);
	host.reset();
}

} // namespace libobsHost
