#pragma once

#include "launched-record.hpp"

#include <optional>
#include <vector>

class QString;

// launched.json beside config.json: what Quickmuster started and may still be running.

// The records in the file; none when there is no file, and nothing, with a log line, when it cannot be read.
std::optional<std::vector<LaunchedRecord>> readLaunchedFile(const QString &path);
// Replaces the file at once as a whole (written beside it, then renamed over it, so that a symlink at its place is
// replaced rather than followed), readable by its owner alone; a failure is logged.
bool writeLaunchedFile(const QString &path, const std::vector<LaunchedRecord> &records);
