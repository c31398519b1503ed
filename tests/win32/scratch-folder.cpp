/*
 * Provides a temporary folder, puts helper programs into it and reads the reports they write.
 * Paths are passed as UTF-8 strings with forward slashes and go through fromUtf8 before they reach
 * the file system. A report is text with key=value lines: waitForFile polls for it, parseReport
 * splits it, and waitUntilUp takes the process id from it.
 */
#include "scratch-folder.hpp"

#include <windows.h>

#include <fstream>
#include <sstream>

static std::filesystem::path programFolder()
{
	wchar_t module[MAX_PATH];
	GetModuleFileNameW(nullptr, module, MAX_PATH);
	return std::filesystem::path(module).parent_path();
}

std::filesystem::path fromUtf8(const std::string &path)
{
	return std::filesystem::u8path(path);
}

ScratchFolder::ScratchFolder()
{
	static int made = 0;
	const std::filesystem::path path =
		std::filesystem::temp_directory_path() /
		("quickmuster-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made));
	// Process ids are reused, so an earlier run may have left a folder of this name.
	std::filesystem::remove_all(path);
	std::filesystem::create_directories(path);
	root = path.generic_u8string();
}

ScratchFolder::~ScratchFolder()
{
	// The overload with an error code does not throw on a failed removal, such as a program still
	// running from the folder; a destructor must not throw.
	std::error_code ignored;
	std::filesystem::remove_all(fromUtf8(root), ignored);
}

std::string ScratchFolder::folder(const std::string &relative) const
{
	const std::filesystem::path path = fromUtf8(root + "/" + relative);
	std::filesystem::create_directories(path);
	return path.generic_u8string();
}

void ScratchFolder::placeHelper(const std::string &helper, const std::string &folder, const std::string &name) const
{
	// Helpers are expected beside the test program; an earlier copy of the same name is replaced.
	std::filesystem::copy_file(programFolder() / fromUtf8(helper + ".exe"), fromUtf8(folder + "/" + name),
				   std::filesystem::copy_options::overwrite_existing);
}

bool fileExists(const std::string &path)
{
	std::error_code ignored;
	return std::filesystem::exists(fromUtf8(path), ignored);
}

std::string waitForFile(const std::string &path, int ms)
{
	// Under Wine a renamed file can be seen a moment before it can be read: keep trying until the deadline.
	for (int waited = 0;; waited += 20) {
		std::ifstream file(fromUtf8(path), std::ios::binary);
		std::ostringstream text;
		if (file)
			text << file.rdbuf();
		// An empty file counts as not yet written. The test follows the read, so even ms = 0 reads
		// once; ms = 50 reads at 0, 20, 40 and 60.
		if (!text.str().empty() || waited >= ms)
			return text.str();
		Sleep(20);
	}
}

std::map<std::string, std::string> parseReport(const std::string &text)
{
	std::map<std::string, std::string> values;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		// Only the first equals sign splits: "line=a=b" gives the key "line" and the value "a=b".
		const size_t equals = line.find('=');
		if (equals != std::string::npos)
			values[line.substr(0, equals)] = line.substr(equals + 1);
	}
	return values;
}

unsigned long waitUntilUp(const std::string &report, int ms)
{
	const std::map<std::string, std::string> values = parseReport(waitForFile(report, ms));
	const auto id = values.find("id");
	return id == values.end() ? 0 : std::stoul(id->second);
}

std::string backslashed(std::string path)
{
	for (char &c : path) {
		if (c == '/')
			c = '\\';
	}
	return path;
}
