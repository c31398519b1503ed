#include <gtest/gtest.h>

#include <util/text-lookup.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

// The keys the sources ask localeText for, each with the English beside it, against data/locale/en-US.ini as
// libobs's text lookup reads it: no key of one is missing in the other, and the file says what the code says.

namespace {

std::string fileText(const std::filesystem::path &path)
{
	std::ifstream file(path, std::ios::binary);
	std::ostringstream text;
	text << file.rdbuf();
	return text.str();
}

// A C++ string literal's body, its escapes resolved: the ones the texts use.
std::string unescaped(const std::string &literal)
{
	std::string text;
	for (std::size_t at = 0; at < literal.size(); at++) {
		if (literal[at] != '\\' || at + 1 == literal.size()) {
			text += literal[at];
			continue;
		}
		const char next = literal[++at];
		text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
	}
	return text;
}

struct SourceTexts {
	std::map<std::string, std::string> english; // key -> English
	std::vector<std::string> problems;
};

// Every call in src/, its literals joined as the compiler joins adjacent ones: localeText's, and localeKey's for the
// texts made outside the windows.
SourceTexts sourceTexts()
{
	static const std::regex call(
		R"re(\b(?:localeText|localeKey)\(\s*"([^"]+)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re");
	static const std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
	static const std::regex anyCall(R"(\b(?:localeText|localeKey)\()");
	SourceTexts found;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(QUICKMUSTER_SOURCE_DIR "/src")) {
		const std::string name = entry.path().filename().string();
		if (entry.path().extension() != ".cpp" || name == "locale-texts.cpp")
			continue;
		const std::string text = fileText(entry.path());
		const auto calls =
			std::distance(std::sregex_iterator(text.begin(), text.end(), anyCall), std::sregex_iterator());
		long literalCalls = 0;
		for (auto match = std::sregex_iterator(text.begin(), text.end(), call); match != std::sregex_iterator();
		     ++match, ++literalCalls) {
			const std::string key = (*match)[1];
			const std::string pieces = (*match)[2];
			std::string english;
			for (auto part = std::sregex_iterator(pieces.begin(), pieces.end(), piece);
			     part != std::sregex_iterator(); ++part)
				english += unescaped((*part)[1]);
			const auto [known, added] = found.english.emplace(key, english);
			if (!added && known->second != english)
				found.problems.push_back(name + ": " + key + " is \"" + english + "\" here and \"" +
							 known->second + "\" elsewhere");
		}
		if (literalCalls != calls)
			found.problems.push_back(
				name + ": " + std::to_string(calls - literalCalls) +
				" call(s) of localeText or localeKey without a literal key and English");
	}
	return found;
}

// The keys the file defines, one a line before '=', comments and blank lines aside.
std::set<std::string> fileKeys(const std::string &path)
{
	static const std::regex line(R"(^([^#=\s]+)\s*=)");
	std::set<std::string> keys;
	std::istringstream text(fileText(path));
	for (std::string row; std::getline(text, row);) {
		std::smatch match;
		if (std::regex_search(row, match, line))
			keys.insert(match[1]);
	}
	return keys;
}

const char *const englishFile = QUICKMUSTER_SOURCE_DIR "/data/locale/en-US.ini";

} // namespace

TEST(LocaleKeys, TheSourcesAskOnlyForKeysOfTheEnglishFileAndForAllOfThem)
{
	const SourceTexts sources = sourceTexts();
	EXPECT_TRUE(sources.problems.empty()) << ::testing::PrintToString(sources.problems);
	ASSERT_GT(sources.english.size(), 50u) << "the scan of the sources found hardly any texts";

	const std::set<std::string> inFile = fileKeys(englishFile);
	std::vector<std::string> notInFile, notAskedFor;
	for (const auto &[key, english] : sources.english)
		if (!inFile.count(key))
			notInFile.push_back(key);
	for (const std::string &key : inFile)
		if (!sources.english.count(key))
			notAskedFor.push_back(key);
	EXPECT_TRUE(notInFile.empty()) << "asked for, missing in en-US.ini: " << ::testing::PrintToString(notInFile);
	EXPECT_TRUE(notAskedFor.empty()) << "in en-US.ini, asked for nowhere: "
					 << ::testing::PrintToString(notAskedFor);
}

TEST(LocaleKeys, TheEnglishFileSaysWhatTheCodeFallsBackTo)
{
	lookup_t *lookup = text_lookup_create(englishFile);
	ASSERT_NE(lookup, nullptr) << "libobs could not read " << englishFile;
	for (const auto &[key, english] : sourceTexts().english) {
		const char *text = nullptr;
		if (!text_lookup_getstr(lookup, key.c_str(), &text))
			continue; // the test above names it
		EXPECT_EQ(std::string(text), english) << key;
	}
	text_lookup_destroy(lookup);
}
