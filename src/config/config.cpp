/*
 * Compares configurations, holds the process's one Config, edits its loadouts by name and tells
 * listeners of changes. Listeners wait in a map shared by the three listener functions. Only the
 * loadout id counter is atomic; the Config and the map have no lock, so callers must not change
 * them from several threads at once.
 */
#include "config.hpp"

#include <algorithm>
#include <atomic>
#include <map>

// A new field must be added here, or two entries differing only in it would count as equal.
bool ProgramEntry::operator==(const ProgramEntry &other) const
{
	return path == other.path && executable == other.executable && minimized == other.minimized &&
	       arguments == other.arguments && name == other.name && delay == other.delay && enabled == other.enabled &&
	       keepRunning == other.keepRunning && hidden == other.hidden && restart == other.restart &&
	       waitUntil == other.waitUntil && readyTimeout == other.readyTimeout;
}

const std::string &ProgramEntry::shownName() const
{
	return name.empty() ? executable : name;
}

std::uint64_t newLoadoutId()
{
	// Incremented before it is returned, so the first id is 1.
	static std::atomic<std::uint64_t> last{0};
	return ++last;
}

bool Loadout::operator==(const Loadout &other) const
{
	return name == other.name && programs == other.programs && launchOn == other.launchOn &&
	       quitOnStop == other.quitOnStop;
}

bool Config::operator==(const Config &other) const
{
	return enabled == other.enabled && currentLoadout == other.currentLoadout && loadouts == other.loadouts &&
	       askToLaunch == other.askToLaunch && autoclose == other.autoclose;
}

Config &Config::instance()
{
	static Config config;
	return config;
}

Loadout *Config::findLoadout(const std::string &name)
{
	// Names match exactly, and among equal names the first loadout wins.
	auto found = std::find_if(loadouts.begin(), loadouts.end(),
				  [&name](const Loadout &loadout) { return loadout.name == name; });
	return found == loadouts.end() ? nullptr : &*found;
}

bool Config::addLoadout(const std::string &name)
{
	if (findLoadout(name))
		return false;
	loadouts.push_back(Loadout{name, {}});
	return true;
}

void Config::removeLoadout(const std::string &name)
{
	// A copy, so that a name taken from the list itself stays intact while elements move.
	const std::string target = name;
	// Removes every loadout of that name, and none if it is unknown; currentLoadout stays as it
	// was.
	loadouts.erase(std::remove_if(loadouts.begin(), loadouts.end(),
				      [&target](const Loadout &loadout) { return loadout.name == target; }),
		       loadouts.end());
}

void Config::addDefaultLoadout()
{
	loadouts.push_back(Loadout{"Default", {}});
}

// Created at first use, so a listener may be added even during static initialization.
static std::map<int, std::function<void()>> &changeListeners()
{
	static std::map<int, std::function<void()>> listeners;
	return listeners;
}

int Config::addChangeListener(std::function<void()> listener)
{
	static int last = 0;
	// Ids count up and are not reused, so listeners run in the order they were added.
	changeListeners()[++last] = std::move(listener);
	return last;
}

void Config::removeChangeListener(int id)
{
	changeListeners().erase(id);
}

void Config::announceChange()
{
	// A copy: a listener may add or remove listeners.
	const std::map<int, std::function<void()>> listeners = changeListeners();
	for (const auto &[id, listener] : listeners) {
		// With listeners 1, 2 and 3, if 1 removes 3, only 1 and 2 run. One added meanwhile waits
		// for the next announcement.
		if (changeListeners().count(id))
			listener();
	}
}
