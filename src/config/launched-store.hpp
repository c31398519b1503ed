#pragma once

#include "launch/launch.hpp"

class QString;

// The registry's store in launched.json at that path, with its journal and its lock beside it.
LaunchedStore launchedFileStore(const QString &path);
