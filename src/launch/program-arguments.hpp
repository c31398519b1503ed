#pragma once

#include <string>
#include <vector>

// An entry's argument text as each system's backend hands it over. Documents take none.

// Linux: the words of the text as Qt's QProcess::splitCommand makes them (blanks separate words, double quotes group
// them, three double quotes stand for one), with no variable or wildcard expansion and no shell.
std::vector<std::string> splitArguments(const std::string &text);

// Windows: the quoted program path, then one space and the text as typed; nothing is added when the text is empty.
std::wstring windowsCommandLine(const std::wstring &program, const std::wstring &arguments);
