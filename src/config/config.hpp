#pragma once

#include <string>
#include <vector>

class QJsonObject;
class QString;

struct ProgramEntry {
	std::string path;
	std::string executable;
	bool minimized = false;

	bool operator==(const ProgramEntry &other) const;
};

struct Loadout {
	std::string name;
	std::vector<ProgramEntry> programs;

	bool operator==(const Loadout &other) const;
};

// The one configuration of the process. Every user edits its fields in place; only saveConfig writes them out.
class Config {
public:
	bool enabled = false;
	std::string currentLoadout;
	std::vector<Loadout> loadouts;
	bool askToLaunch = true;
	bool autoclose = false;

	// What loading found wrong with config.json, in one line for the settings window; empty once a save succeeds.
	std::string fileNotice;
	// Set when config.json could be neither read nor kept as a copy: then no save of this run replaces it.
	bool keepFileAsItIs = false;

	static Config &instance();

	// The pointer is valid only until the loadout list next changes.
	Loadout *findLoadout(const std::string &name);
	bool addLoadout(const std::string &name);
	void removeLoadout(const std::string &name);
	void addDefaultLoadout();

	QString configFilePath() const;
	void loadConfig();
	bool saveConfig();
	void configFromJson(const QJsonObject &object);
	QJsonObject configToJson() const;

	// Compares the configuration itself, not what loading found.
	bool operator==(const Config &other) const;
};
