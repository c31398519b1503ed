/*
 * Locates the helper programs built beside the tests and reads back what they report. A test polls
 * for a report file, splits its text into keys and values, and takes the id as proof that the
 * helper is up. No state is kept between calls.
 */
#include "helper-files.hpp"
#include "scratch-folder.hpp"

#include <windows.h>

#include <sstream>

std::string helperProgram(const std::string &name)
{
	wchar_t module[MAX_PATH];
	GetModuleFileNameW(nullptr, module, MAX_PATH);
	return (std::filesystem::path(module).parent_path() / fromUtf8(name + ".exe")).generic_u8string();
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
		const std::string text = readFile(path);
		// Read before the deadline is checked, so even an ms of 0 gets one try.
		if (!text.empty() || waited >= ms)
			return text;
		Sleep(20);
	}
}

std::map<std::string, std::string> parseReport(const std::string &text)
{
	std::map<std::string, std::string> values;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);) {
		// Only the first '=' splits: "line=a=b" gives "a=b" under "line".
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
