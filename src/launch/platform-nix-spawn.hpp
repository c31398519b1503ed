#pragma once

#include <sys/types.h>

#include <string>

namespace platform::nix {

// Starts file with argv in folder, in the state every program the plug-in starts gets; file is searched on PATH when
// searchPath is set. 0 with pid set, or the error number.
int spawnInFolder(const char *file, char *const argv[], const std::string &folder, bool searchPath, pid_t &pid);

} // namespace platform::nix
