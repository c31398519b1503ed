#pragma once

#include <filesystem>
#include <map>
#include <string>

// A fresh folder in the prefix's temporary folder for one test, removed with everything in it when the test ends.
// Paths go in and out as UTF-8 with forward slashes, the form the configuration holds.
class ScratchFolder {
public:
	ScratchFolder();
	~ScratchFolder();
	ScratchFolder(const ScratchFolder &) = delete;
	ScratchFolder &operator=(const ScratchFolder &) = delete;

	// Creates the folder (and those above it) inside the scratch folder and gives its full path.
	std::string folder(const std::string &relative) const;
	// Copies one of the helper programs built with the tests to folder/name.
	void placeHelper(const std::string &helper, const std::string &folder, const std::string &name) const;

	std::string root;
};

std::filesystem::path fromUtf8(const std::string &path);
bool fileExists(const std::string &path);
// The file's text once it exists and can be read, after waiting up to ms; empty when it never appeared.
std::string waitForFile(const std::string &path, int ms);
// "key=value" lines, as the helper programs write them.
std::map<std::string, std::string> parseReport(const std::string &text);
// The id in a helper program's report, once the report exists, after waiting up to ms; 0 when none came. Under Wine
// a process terminated while it is still starting up can take its parent, and even the wineserver, down with it, so
// the tests terminate a helper only after it has reported.
unsigned long waitUntilUp(const std::string &report, int ms);
// A path as Windows names it, with backslashes, for comparing with what a program reports about itself.
std::string backslashed(std::string path);
