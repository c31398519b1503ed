/*
 * Builds a temporary tree of copied helpers and turns the entries describing them into names and
 * paths. Check created() before add: with an empty root_ the new folder would be relative to the
 * working directory.
 */
#include "program-folders.hpp"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

ProgramFolders::ProgramFolders()
{
	// mkdtemp replaces the X's in place, so pattern then holds the real path; on failure root_
	// stays empty and the destructor removes nothing.
	std::string pattern = (fs::temp_directory_path() / "quickmuster-bench-XXXXXX").string();
	if (mkdtemp(pattern.data()))
		root_ = pattern;
}

ProgramFolders::~ProgramFolders()
{
	std::error_code ignored;
	if (!root_.empty())
		fs::remove_all(root_, ignored);
}

ProgramEntry ProgramFolders::add(const std::string &helper, const std::string &name)
{
	const fs::path folder = root_ / name;
	std::error_code error;
	fs::create_directories(folder, error);
	if (!error)
		fs::copy_file(helper, folder / name, fs::copy_options::overwrite_existing, error);
	if (error)
		return {};
	return {folder.string(), name, false};
}

std::string programName(const std::string &prefix, int number)
{
	const std::string digits = std::to_string(number);
	// Pads to two digits: 7 gives 07, while 12 and 123 stay as they are.
	return prefix + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
}

std::vector<std::string> executables(const std::vector<ProgramEntry> &entries)
{
	std::vector<std::string> names;
	for (const ProgramEntry &entry : entries)
		names.push_back(entry.executable);
	return names;
}

std::vector<std::string> fullPaths(const std::vector<ProgramEntry> &entries)
{
	std::vector<std::string> paths;
	for (const ProgramEntry &entry : entries)
		paths.push_back(entry.path + "/" + entry.executable);
	return paths;
}
