#pragma once

#include "process-probe.hpp"

#include <string>
#include <vector>

// A running process whose recorded parent has ended, arranged so that the next process created is given that parent's
// id: the stale parent id of a reused process id, which Windows produces by chance.
//
// Wine hands out process and thread ids from one list of freed ids, first in first out, and reuses them only while
// at least 256 are free. Threads held and released in the right order steer which id comes out next.
class StaleParent {
public:
	StaleParent() = default;
	~StaleParent();
	StaleParent(const StaleParent &) = delete;
	StaleParent &operator=(const StaleParent &) = delete;

	// Starts spawner (spawn-and-exit.exe) and waits until it has ended and its id is free; false with why
	// otherwise.
	bool arrange(const std::string &spawner, std::string &why);
	// Ends the held threads; call once the next process has started.
	void release();

	DWORD endedParentId = 0;
	OwnedHandle orphan;

private:
	std::vector<HANDLE> held;
};
