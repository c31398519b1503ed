/*
 * Fills one static record with the helper programs and adds the loadouts built from them to the
 * shared configuration. prepareBenchPrograms has to succeed first, since the accessor hands out
 * the record whether or not it is filled. The script and the numbered loadouts all take their
 * entries from the front of one program list, so runs of different sizes start the same first
 * programs.
 */
#include "bench-programs.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

const char treeLoadoutName[] = "tree";

static BenchPrograms programs;

const BenchPrograms &benchPrograms()
{
	return programs;
}

std::string launchLoadoutName(int count)
{
	return "launch-" + std::to_string(count);
}

std::string supervisedLoadoutName(int count)
{
	return "supervised-" + std::to_string(count);
}

// The script as a user would write it: each program in its folder, detached from the script and its terminal.
static bool writeScript(const std::string &path, const std::vector<ProgramEntry> &entries)
{
	std::ofstream script(path);
	script << "#!/bin/sh\n";
	// The parentheses confine each cd to a subshell, and the ampersand lets the script go on
	// without waiting for the program.
	for (const ProgramEntry &entry : entries)
		script << "(cd '" << entry.path << "' && setsid ./" << entry.executable << " >/dev/null 2>&1 &)\n";
	// Closing flushes what is still buffered, so the check that follows also catches a late write
	// error.
	script.close();
	if (!script)
		return false;
	std::error_code error;
	fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
	return !error;
}

bool prepareBenchPrograms(ProgramFolders &folders)
{
	programs.sleeper = SLEEPER_FILE;
	// The largest launch size and the supervised count are both 50, so 50 folders are made and no
	// range taken below runs past the list.
	const int most =
		std::max(*std::max_element(std::begin(launchSizes), std::end(launchSizes)), supervisedPrograms);
	for (int i = 0; i < most; i++) {
		programs.programs.push_back(folders.add(SLEEPER_FILE, programName("qmb-prog-", i)));
		if (programs.programs.back().path.empty())
			return false;
	}
	programs.tree = folders.add(PROCESS_TREE_FILE, "qmb-tree");
	if (programs.tree.path.empty())
		return false;

	programs.script = (folders.root() / "start-programs.sh").string();
	const std::vector<ProgramEntry> scripted(programs.programs.begin(), programs.programs.begin() + scriptPrograms);
	if (!writeScript(programs.script, scripted))
		return false;

	Config &config = Config::instance();
	for (int size : launchSizes) {
		Loadout loadout;
		loadout.name = launchLoadoutName(size);
		loadout.programs.assign(programs.programs.begin(), programs.programs.begin() + size);
		config.loadouts.push_back(loadout);
	}
	Loadout supervised;
	supervised.name = supervisedLoadoutName(supervisedPrograms);
	supervised.programs.assign(programs.programs.begin(), programs.programs.begin() + supervisedPrograms);
	// These entries are copies, so the launch loadout of the same size keeps its own restart
	// setting.
	for (ProgramEntry &entry : supervised.programs)
		entry.restart = "onFailure";
	config.loadouts.push_back(supervised);
	config.loadouts.push_back({treeLoadoutName, {programs.tree}});
	return true;
}
