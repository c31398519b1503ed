#pragma once

#include "config/config.hpp"
#include "support/program-folders.hpp"

#include <QString>

#include <sys/types.h>

#include <string>
#include <vector>

// The most programs a scale benchmark starts at once, each a sleeper in a folder of its own.
constexpr int mostPrograms = 1000;

// Copies the sleeper into mostPrograms folders and keeps the registry in a launched.json of the folders' own, as the
// module does in OBS's configuration folder.
bool prepareScalePrograms(ProgramFolders &folders);

// The loadout of the first count programs, in Config::instance().
std::string scaleLoadoutName(int count);

// The launched.json the registry is kept in.
QString launchedFile();

// Keeps the registry in launchedFile() again, as a module load does.
void keepRegistry();

// How many records launchedFile() holds (its journal included); -1 when it cannot be read.
int recordedPrograms();

// The descriptors this process holds now.
int openDescriptors();

// The ids of the processes in the launcher's registry.
std::vector<pid_t> registeredIds();

// Runs the event loop until none of the processes exists any longer (reaped), within limitSeconds; false then.
bool runLoopUntilGone(const std::vector<pid_t> &ids, double limitSeconds);

// The sleeper as built, for bare starts.
const std::string &sleeperFile();
