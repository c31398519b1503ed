/*
 * Turns an entry's argument text into separate words or into one command line, by string work
 * alone that keeps no state between calls.
 */
#include "program-arguments.hpp"

static bool isBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> splitArguments(const std::string &text)
{
	std::vector<std::string> words;
	std::string word;
	int quotes = 0;
	bool quoted = false;
	for (const char c : text) {
		if (c == '"') {
			if (++quotes == 3) {
				quotes = 0;
				word += c;
			}
			continue;
		}
		// A run of quotes is judged at the next other character: one toggles grouping, two leave
		// it as it was.
		if (quotes == 1)
			quoted = !quoted;
		quotes = 0;
		if (!quoted && isBlank(c)) {
			if (!word.empty())
				words.push_back(std::move(word));
			word.clear();
		} else {
			word += c;
		}
	}
	if (!word.empty())
		words.push_back(std::move(word));
	return words;
}

std::wstring windowsCommandLine(const std::wstring &program, const std::wstring &arguments)
{
	std::wstring line = L"\"" + program + L"\"";
	if (!arguments.empty())
		line += L" " + arguments;
	return line;
}
