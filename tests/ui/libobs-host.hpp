#pragma once

class QString;
struct obs_module;
typedef struct obs_module obs_module_t;

// libobs started the way OBS starts it, with a temporary folder for module configurations and the built module opened
// in it, so that Config::configFilePath() answers as it does inside OBS. libobs needs an X display on Linux; it gets a
// private Xvfb, while the widgets stay on the offscreen platform.
namespace libobsHost {

// Starts libobs on first use, hands the module to the configuration and removes config.json left by an earlier test.
// Returns the path of config.json; fails the test and returns an empty path when libobs cannot be started.
QString useModuleConfig();

// Takes the module away from the configuration again: configFilePath() is then empty and saving fails.
void dropModuleConfig();

// The built module opened once more, with dataFolder as its data folder (where its locale/ lies); null, and the
// test failed, when libobs cannot be started or open it. libobs keeps it until shutdown.
obs_module_t *moduleWithData(const QString &dataFolder);

// Shuts libobs and its display down at the end of the run.
void shutdown();

} // namespace libobsHost
