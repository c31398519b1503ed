/*
 * Gives a test its own folder under the system's temporary one and helpers to fill it. The
 * constructor claims a random name, the methods build UTF-8 paths below it, and the destructor
 * deletes the tree. Each path string passes through fromUtf8 before it reaches the filesystem.
 */
#include "scratch-folder.hpp"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// A random name taken only if no folder bears it yet, as mkdtemp does: concurrent runs, and runs in pid namespaces
// where every test process has the same id, never share a folder.
static std::string makeScratch()
{
	const fs::path temporary = fs::temp_directory_path();
	std::random_device random;
	for (int attempt = 0; attempt < 100; attempt++) {
		const fs::path candidate = temporary / ("quickmuster-" + std::to_string(random()));
		// False means a folder of that name exists, so the next attempt draws another; other
		// errors throw.
		if (fs::create_directory(candidate))
			return candidate.generic_u8string();
	}
	throw std::runtime_error("cannot create a scratch folder in " + temporary.u8string());
}

fs::path fromUtf8(const std::string &path)
{
	return fs::u8path(path);
}

ScratchFolder::ScratchFolder() : path(makeScratch()) {}

ScratchFolder::~ScratchFolder()
{
	// With an error code remove_all reports failure instead of throwing, which would end the
	// program from a destructor.
	std::error_code ignored;
	fs::remove_all(fromUtf8(path), ignored);
}

std::string ScratchFolder::folder(const std::string &relative) const
{
	const fs::path full = fromUtf8(path + "/" + relative);
	fs::create_directories(full);
	return full.generic_u8string();
}

std::string ScratchFolder::install(const std::string &program, const std::string &folderPath,
				   const std::string &name) const
{
	const std::string target = folderPath + "/" + name;
	fs::copy_file(fromUtf8(program), fromUtf8(target), fs::copy_options::overwrite_existing);
	fs::permissions(fromUtf8(target), static_cast<fs::perms>(0755));
	return target;
}

std::string ScratchFolder::write(const std::string &folderPath, const std::string &name, const std::string &content,
				 unsigned mode) const
{
	const std::string target = folderPath + "/" + name;
	// The temporary stream closes at the semicolon, so the content is written before the mode
	// changes.
	std::ofstream(fromUtf8(target), std::ios::binary) << content;
	fs::permissions(fromUtf8(target), static_cast<fs::perms>(mode));
	return target;
}

std::string readFile(const std::string &path)
{
	std::ifstream file(fromUtf8(path), std::ios::binary);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}
