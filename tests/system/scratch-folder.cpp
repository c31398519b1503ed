/*
 * Gives a test a private directory to put files and programs in. The constructor creates the
 * directory, and folder() makes subfolders below it. install() and write() expect the full path
 * that folder() returned, not one relative to the scratch directory. The destructor removes the
 * whole tree.
 */
#include "scratch-folder.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

static std::string makeScratch()
{
	// mkdtemp overwrites the X's in place, so this must be a writable array rather than a pointer
	// to a literal.
	char pattern[] = "/tmp/quickmuster-system-XXXXXX";
	if (!mkdtemp(pattern))
		throw std::runtime_error("cannot create a scratch folder");
	return pattern;
}

ScratchFolder::ScratchFolder() : path(makeScratch()) {}

ScratchFolder::~ScratchFolder()
{
	// With an error code remove_all reports a failure there instead of throwing out of the
	// destructor.
	std::error_code ignored;
	std::filesystem::remove_all(path, ignored);
}

std::string ScratchFolder::folder(const std::string &relative)
{
	const std::string full = path + "/" + relative;
	std::filesystem::create_directories(full);
	return full;
}

std::string ScratchFolder::install(const std::string &program, const std::string &folderPath, const std::string &name)
{
	const std::string target = folderPath + "/" + name;
	std::filesystem::copy_file(program, target, std::filesystem::copy_options::overwrite_existing);
	chmod(target.c_str(), 0755);
	return target;
}

std::string ScratchFolder::write(const std::string &folderPath, const std::string &name, const std::string &content,
				 mode_t mode)
{
	const std::string target = folderPath + "/" + name;
	// The temporary stream closes at the end of this statement, so the content is written out
	// before the mode changes and the caller can run the file.
	std::ofstream(target, std::ios::binary) << content;
	chmod(target.c_str(), mode);
	return target;
}

std::string uniqueName(const std::string &base)
{
	// In process 812 the first call for "bot" gives bot-812-1 and the second bot-812-2.
	static int counter = 0;
	return base + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

std::string readFile(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}
