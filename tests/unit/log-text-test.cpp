// Names from outside as the log quotes them: one event is one line, and what is not UTF-8 shows as U+FFFD.
#include "config/config.hpp"
#include "config/log-text.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/launch.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <string>

using namespace std::string_literals;

// Bytes that cannot begin or continue a character become one U+FFFD each, so "\xE0\x80\x80" gives
// three. A valid beginning that breaks off counts as one: "\xE2\x82" before "A" gives a single
// U+FFFD and the "A" stays. Quotes, backslashes and "%s" pass unchanged.
TEST(LogText, EscapesControlCharactersAndReplacesInvalidUtf8AndLeavesTheRest)
{
	const std::string fffd = "\xEF\xBF\xBD";
	const struct {
		std::string text;
		std::string logged;
	} cases[] = {
		{"", ""},
		{"chat.exe", "chat.exe"},
		{R"(C:\Program Files\Bot "x" %s 'y')", R"(C:\Program Files\Bot "x" %s 'y')"},
		{"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
		 "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF"},
		{"forged\nSuccessfully launched: x", "forged\\nSuccessfully launched: x"},
		{"a\tb\rc", "a\\tb\\rc"},
		{"\x01\x1b[31m\x1f\x7f", "\\x01\\x1B[31m\\x1F\\x7F"},
		{"nul\0inside"s, "nul\\x00inside"},
		{"\x80", fffd},
		{"\xC0\xAF", fffd + fffd},
		{"\xC1\xBF", fffd + fffd},
		{"\xE0\x80\x80", fffd + fffd + fffd},
		{"\xED\xA0\x80", fffd + fffd + fffd},
		{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
		{"\xF5\x80", fffd + fffd},
		{"end\xE2\x82", "end" + fffd},
		{"\xE2\x82"
		 "A",
		 fffd + "A"},
		{"\xF0\x9F\x98\n", fffd + "\\n"},
		{"\xFF\xFE", fffd + fffd},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.text);
		EXPECT_EQ(logText(test.text), test.logged);
	}
	// Unlike logText, validUtf8 leaves the line break and the tab alone; \xC3 is replaced because
	// "(" cannot continue it.
	EXPECT_EQ(validUtf8("a\nb\xC3(\t"), "a\nb" + fffd + "(\t") << "only invalid UTF-8 changes";
	EXPECT_EQ(validUtf8("Caf\xC3\xA9"), "Caf\xC3\xA9");
}

TEST(LogText, ControlCharactersAreU0001ToU001FAndU007F)
{
	for (int byte = 1; byte < 0x20; byte++)
		EXPECT_TRUE(hasControlCharacter(std::string("a") + static_cast<char>(byte))) << byte;
	EXPECT_TRUE(hasControlCharacter("\x7F"));
	// U+0085 is a control character in Unicode too, but lies outside the two ranges looked for.
	EXPECT_FALSE(hasControlCharacter("plain text ~ \xC2\xA0 \xC2\x85"));
	EXPECT_FALSE(hasControlCharacter(""));
}

using LaunchLogLines = FakePlatformTest;

TEST_F(LaunchLogLines, ANameHoldingALineBreakIsLoggedOnOneLine)
{
	Config::instance().loadouts = {
		Loadout{"Stream", {{"/apps\x1b[2J", "forged\nSuccessfully launched: evil (handle: 0x1)"}}}};
	fake.startError = 2;
	EXPECT_FALSE(launchLoadout("Stream"));
	// The literal is split because "\x01" followed by "e" would be read as one longer hex escape.
	EXPECT_FALSE(launchLoadout("Str\x01"
				   "eam\n"));
	// Looks for the raw characters in each line, whatever its wording; the list below then fixes
	// the wording, with the folder escaped as well as the name.
	for (const LogLine &line : log.lines)
		EXPECT_EQ(line.text.find_first_of("\n\r\x1b\x01"), std::string::npos) << line.text;
	EXPECT_EQ(log.texts(),
		  (std::vector<std::string>{
			  "Failed to launch process 'forged\\nSuccessfully launched: evil (handle: 0x1)', "
			  "error code: 2",
			  "Reason for 'forged\\nSuccessfully launched: evil (handle: 0x1)': file not found",
			  "Failed to launch program: /apps\\x1B[2J/forged\\nSuccessfully launched: evil "
			  "(handle: 0x1)",
			  "Loadout 'Str\\x01eam\\n' not found",
		  }));
}
