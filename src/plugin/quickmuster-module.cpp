#include "command-line.hpp"
#include "settings-menu.hpp"
#include "startup.hpp"

#include "config/config.hpp"
#include "config/launched-store.hpp"
#include "config/module-handle.hpp"
#include "integration/integration.hpp"
#include "launch/launch.hpp"
#include "ui/launch-outcomes.hpp"
#include "ui/locale-texts.hpp"
#include "ui/quit-outcomes.hpp"

#include <obs-frontend-api.h>
#include <obs-module.h>

#include <QString>

// Written by hand rather than with OBS_DECLARE_MODULE, so the module exports these four and nothing else.

extern "C" MODULE_EXPORT void obs_module_set_pointer(obs_module_t *module)
{
	setModuleHandle(module);
}

extern "C" MODULE_EXPORT uint32_t obs_module_ver(void)
{
	return LIBOBS_API_VER;
}

extern "C" MODULE_EXPORT bool obs_module_load(void)
{
	const std::string name = loadoutFromCommandLine(obs_get_cmdline_args().argc, obs_get_cmdline_args().argv);
	// Before anything that launches, closes or listens to what does.
	openRegistry();
	// Before any text is shown or handed to OBS: the menu entry, the hotkeys' names, the dock's title.
	loadLocaleTexts(moduleHandle());
	obs_frontend_add_tools_menu_item(localeText("Menu.Tools", "Quickmuster").toUtf8().constData(),
					 onSettingsMenuItem, nullptr);
	// Before anything is launched, so that every launch's outcome is followed.
	followLaunchOutcomes();
	loadIntegration();
	Config &config = Config::instance();
	config.loadConfig();
	// Before anything starts: what an earlier run started and still runs is not started again.
	keepLaunchedProgramsIn(launchedFileStore(moduleConfigFilePath("launched.json")));
	keepOutputLogsIn(moduleConfigFilePath("logs").toStdString());
	runStartupDecision(name);
	return true;
}

extern "C" MODULE_EXPORT void obs_module_unload(void)
{
	unloadIntegration();
	if (Config::instance().autoclose)
		closeLaunchedPrograms();
	stopFollowingLaunchOutcomes();
	stopFollowingQuits();
	// OBS is exiting and its event loop may have stopped: the programs still being ended, also those of an earlier
	// "Quit Apps", are waited for here, a few seconds at most.
	closeRegistry();
	freeLocaleTexts();
}
