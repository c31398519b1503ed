#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QJsonObject;
class QString;

// What makes an entry ready, so that the entries after it may start: a TCP connection to 127.0.0.1 at a port succeeds,
// or the program still runs a number of seconds after its start.
struct ReadyCheck {
	enum class Kind { none, port, seconds };
	Kind kind = Kind::none;
	int value = 0; // the port, or the seconds

	bool operator==(const ReadyCheck &other) const { return kind == other.kind && value == other.value; }
	bool operator!=(const ReadyCheck &other) const { return !(*this == other); }
};

// How long an entry's ready check may take before the loadout goes on without it, in whole seconds.
constexpr int defaultReadyTimeout = 60;
constexpr int longestReadyTimeout = 600;
// The longest wait of a seconds check; a longer one could never pass within the longest timeout.
constexpr int longestReadySeconds = longestReadyTimeout;

struct ProgramEntry {
	ProgramEntry() = default;
	ProgramEntry(std::string folder, std::string file, bool startMinimized = false)
	    : path(std::move(folder)), executable(std::move(file)), minimized(startMinimized)
	{
	}

	std::string path;
	std::string executable;
	bool minimized = false;
	// Beyond folder, file and flag; each is written only where it differs from its default, so a file without
	// them is written as before and an older Quickmuster reads one with them.
	std::string arguments; // split into words on Linux, appended to the command line on Windows
	std::string name;      // shown instead of the file name
	double delay = 0;      // seconds after the loadout's launch began
	bool enabled = true;
	bool keepRunning = false; // spared by "Quit Apps" and autoclose
	bool hidden = false;      // Windows: a console program without its console, a GUI program's window hidden
	// When an end Quickmuster did not ask for starts it again: "onFailure" or "always"; empty is never. Any other
	// text is kept as read and means never.
	std::string restart;
	// The entries after it start once it is ready, or once readyTimeout seconds have passed.
	ReadyCheck waitUntil;
	int readyTimeout = defaultReadyTimeout;

	// The name shown in the window: the entry's own, or else the file name.
	const std::string &shownName() const;

	bool operator==(const ProgramEntry &other) const;
};

// The longest delay an entry may have, in seconds; a longer or negative one reads as none.
constexpr double maximumDelay = 3600;

// A new identity for a loadout, never given before in this run.
std::uint64_t newLoadoutId();

struct Loadout {
	Loadout() = default;
	Loadout(std::string loadoutName, std::vector<ProgramEntry> entries = {})
	    : name(std::move(loadoutName)), programs(std::move(entries))
	{
	}

	std::string name;
	std::vector<ProgramEntry> programs;
	// The outputs whose start launches the loadout ("streaming", "recording", "replayBuffer", "virtualCamera"), and
	// whether the programs such a start launched end when the last of them stops. Written only when set.
	std::vector<std::string> launchOn;
	bool quitOnStop = false;
	// The loadout's identity in this run, kept by its copies and never saved: what refers to a loadout for a while
	// (an output's trigger) is not misled by names, which may repeat or change. Not part of the comparison.
	std::uint64_t id = newLoadoutId();

	bool operator==(const Loadout &other) const;
};

// A file of that name in the plug-in's configuration folder, which it creates; empty when OBS gives no folder. Asked
// of OBS anew every time.
QString moduleConfigFilePath(const char *name);

// The one configuration of the process, the saved one: the settings window edits a draft of its own and copies it in
// at Save; the prompt and the dock change the current loadout in place and save it. Only saveConfig writes it out.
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
	// That a copy of config.json was kept because some of its entries could not be read; the settings window says
	// it once, whatever was saved meanwhile.
	std::string copyNotice;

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
	// Whether every value configFromJson reads has the JSON type it is read as: another one reads as the key's
	// default, and the next save would drop it.
	static bool readsEveryValue(const QJsonObject &object);
	QJsonObject configToJson() const;

	// Compares the configuration itself, not what loading found.
	bool operator==(const Config &other) const;
	bool operator!=(const Config &other) const { return !(*this == other); }

	// Called whenever the one configuration was loaded, or changed and saved (or its save tried), so that what
	// shows it follows; returns an id for removeChangeListener.
	static int addChangeListener(std::function<void()> listener);
	static void removeChangeListener(int id);
	static void announceChange();
};
