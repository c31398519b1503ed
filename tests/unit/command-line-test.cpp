/*
 * Runs a table of argument lists through loadoutFromCommandLine and compares the loadout name it
 * returns, where an empty string stands for no name.
 */
#include "plugin/command-line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct CommandLineCase {
	const char *what;
	std::vector<const char *> argv;
	std::string expected;
};

// Unlike main's argv, the array has no null pointer after the last argument, so the scan has to
// stop by argc; for the empty list argc is 0.
static std::string scan(const std::vector<const char *> &argv)
{
	return loadoutFromCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, TakesTheArgumentAfterTheFirstOptionThatHasOne)
{
	// An option followed by itself shows that the next argument is taken unchecked: in obs,
	// --quickmuster, --quickmuster, B the match at index 1 returns index 2, not B.
	const std::vector<CommandLineCase> cases = {
		{"no arguments", {"obs"}, ""},
		{"nothing at all", {}, ""},
		{"the option and a name", {"obs", "--quickmuster", "Stream"}, "Stream"},
		{"among other arguments", {"obs", "--multi", "--quickmuster", "Stream", "--disable-updater"}, "Stream"},
		{"option as the last argument", {"obs", "--multi", "--quickmuster"}, ""},
		{"an empty name", {"obs", "--quickmuster", ""}, ""},
		{"the first occurrence wins", {"obs", "--quickmuster", "A", "--quickmuster", "B"}, "A"},
		{"the next argument whatever it looks like",
		 {"obs", "--quickmuster", "--quickmuster", "B"},
		 "--quickmuster"},
		{"a name with spaces and non-ASCII letters",
		 {"obs", "--quickmuster", "Abend Überblick"},
		 "Abend Überblick"},
		{"an attached value is not the option", {"obs", "--quickmuster=Stream"}, ""},
		{"another letter case is not the option", {"obs", "--Quickmuster", "Stream"}, ""},
		{"a longer argument is not the option", {"obs", "--quickmusters", "Stream"}, ""},
		{"a shorter argument is not the option", {"obs", "--quickmuste", "Stream"}, ""},
		{"the program name is never the option", {"--quickmuster", "Stream"}, ""},
	};
	for (const CommandLineCase &test : cases)
		EXPECT_EQ(scan(test.argv), test.expected) << test.what;
}
