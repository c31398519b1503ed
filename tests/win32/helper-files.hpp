#pragma once

#include <map>
#include <string>

// The helper programs' files: where they are built, and the reports they write beside themselves. Paths go in and
// out as UTF-8 with forward slashes, as in the scratch folder.

// The full path of a helper program built beside the tests, by its name without ".exe".
std::string helperProgram(const std::string &name);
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
