#pragma once

#include <string>

// The loadout name after the first "--quickmuster" that has a following argument; empty when there is none.
std::string loadoutFromCommandLine(int argc, const char *const *argv);
