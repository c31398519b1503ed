/*
 * Binds the launched file's read, write and append functions to one path.
 */
#include "launched-store.hpp"
#include "launched-file.hpp"

#include <QString>

LaunchedStore launchedFileStore(const QString &path)
{
	// Each lambda copies the path, since the store may outlive the caller's string.
	return {[path] { return readLaunchedFile(path); },
		[path](const std::vector<LaunchedRecord> &records, std::string &reason) {
			return writeLaunchedFile(path, records, &reason);
		},
		[path](const LaunchedRecord &record, std::string &reason) {
			return appendLaunchedJournal(path, record, reason);
		},
		path.toStdString()};
}
