/*
 * Decides what start-up launches: a loadout named on the command line comes first, even with
 * config.enabled off.
 */
#include "startup.hpp"
#include "missing-loadout-box.hpp"

#include "config/config.hpp"
#include "launch/launch.hpp"
#include "ui/launch-widget.hpp"

void runStartupDecision(const std::string &commandLineLoadout)
{
	Config &config = Config::instance();
	if (!commandLineLoadout.empty()) {
		if (config.findLoadout(commandLineLoadout))
			launchLoadout(commandLineLoadout);
		else
			showMissingLoadoutBox(commandLineLoadout);
		// An unknown name ends here too, without falling back to currentLoadout.
		return;
	}
	if (!config.enabled)
		return;
	if (config.askToLaunch)
		showLaunchPrompt();
	else
		launchLoadout(config.currentLoadout);
}
