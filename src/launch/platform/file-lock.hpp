#pragma once

#include <cstdint>
#include <string>

// An advisory lock that instances of the plug-in take on one file around a read-merge-write of what they share:
// linux/file-lock.cpp with flock, windows/file-lock.cpp with LockFileEx. It never waits: a lock another holds is
// tried again later, on a timer.
namespace fileLock {

struct Attempt {
	// The open lock file, -1 when the lock is not held.
	std::intptr_t handle = -1;
	// Another holder has it; otherwise a failure is the system's error number.
	bool busy = false;
	int error = 0;
};

// Opens the file (created for its owner alone when missing, never through a symlink on Linux) and takes its lock
// without waiting.
Attempt tryLock(const std::string &path);

// Lets go of the lock and closes the file.
void unlock(std::intptr_t handle);

} // namespace fileLock
