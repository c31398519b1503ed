/*
 * Finds the loadout named at start-up, stopping one short of argc so that argv[i + 1] is in range.
 */
#include "command-line.hpp"

#include <cstring>

std::string loadoutFromCommandLine(int argc, const char *const *argv)
{
	if (argc < 2 || !argv)
		return std::string();
	for (int i = 1; i + 1 < argc; i++) {
		if (argv[i] && std::strcmp(argv[i], "--quickmuster") == 0)
			return argv[i + 1] ? std::string(argv[i + 1]) : std::string();
	}
	return std::string();
}
