#pragma once

#include "config/config.hpp"

#include <filesystem>
#include <string>
#include <vector>

// A temporary folder of helper programs, each a copy of one built helper in a folder of its own, as a streamer's
// tools would be installed; removed with this object.
class ProgramFolders {
public:
	ProgramFolders();
	~ProgramFolders();
	ProgramFolders(const ProgramFolders &) = delete;
	ProgramFolders &operator=(const ProgramFolders &) = delete;

	bool created() const { return !root_.empty(); }
	const std::filesystem::path &root() const { return root_; }

	// Copies helper to <root>/<name>/<name>; the entry that launches it, or one with an empty path on failure.
	ProgramEntry add(const std::string &helper, const std::string &name);

private:
	std::filesystem::path root_;
};

// Names that no other process on the machine bears: a prefix and a number.
std::string programName(const std::string &prefix, int number);

// The image names of the entries, as the running check sees them.
std::vector<std::string> executables(const std::vector<ProgramEntry> &entries);

// Full paths of the entries' files.
std::vector<std::string> fullPaths(const std::vector<ProgramEntry> &entries);
