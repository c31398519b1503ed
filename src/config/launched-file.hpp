#pragma once

#include "launched-record.hpp"

#include <optional>
#include <string>
#include <vector>

class QString;

// launched.json beside config.json: what Quickmuster started and may still be running.

// Records started since the last write are appended to a journal beside it (launched.json.journal), one line each, so
// that recording one costs the same however many are kept; the next write folds them in.

// The records in the file and its journal; none when there is neither, and nothing, with a log line, when the file
// cannot be read.
std::optional<std::vector<LaunchedRecord>> readLaunchedFile(const QString &path);
// Replaces the file at once as a whole (written beside it, then renamed over it, so that a symlink at its place is
// replaced rather than followed), readable by its owner alone, and removes the journal; on failure the reason, in
// words, when asked for.
bool writeLaunchedFile(const QString &path, const std::vector<LaunchedRecord> &records, std::string *reason = nullptr);
// Adds the record to the journal, created for its owner alone; false with the reason in words on failure.
bool appendLaunchedJournal(const QString &path, const LaunchedRecord &record, std::string &reason);
