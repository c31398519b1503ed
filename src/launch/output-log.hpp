#pragma once

// Where a started program's standard output and error go: a file of its entry in a folder of the plug-in's, which
// the program opens itself, so the host holds no descriptor for it.
#include <cstdint>
#include <map>
#include <string>

// A log this full is moved to ".1" at the entry's next start and begun anew; one older file is kept.
constexpr std::uint64_t outputLogLimit = 256 * 1024;

// The folder the logs are kept in; with none (empty) no output is kept.
void keepOutputLogsIn(const std::string &folder);

// The log of the entry with this identity, named by a digest of it; empty when no folder is set.
std::string outputLogPath(const std::string &loadout, const std::string &folder, const std::string &file,
			  const std::string &arguments);

// Readies the log at path for a start: makes the folder (the user's alone), moves a full file aside and notes where
// this start's output begins. The path to hand to the program, or empty when there is no folder for it.
std::string prepareOutputLog(const std::string &path);

// The entry's log, for showing it, when there is one; empty otherwise.
std::string existingOutputLog(const std::string &loadout, const std::string &folder, const std::string &file,
			      const std::string &arguments);
// Opens the log with the desktop's default application, as a document entry is opened.
void showOutputLog(const std::string &path);

// The last non-empty line written to the log since its start was readied; empty when there is none.
std::string lastOutputLine(const std::string &path);

// As the registry keeps it: the folder, and where each log's current start began to write, so that an older start's
// last line is never taken for this one's.
struct OutputLogs {
	std::string folder;
	std::map<std::string, std::uint64_t> startOffsets;
};
