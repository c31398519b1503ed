#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One process of the registry as launched.json keeps it, so that a later run can take it back; free of Qt, for
// launch/ to fill and read.
struct LaunchedRecord {
	std::string loadout;
	std::string path;
	std::string executable;
	std::string arguments;
	// The file the process ran as the system reported it at the last save; a record without one cannot be checked.
	std::string executablePath;
	bool keepRunning = false;
	std::uint32_t processId = 0;
	std::uint64_t started = 0; // in the system's own units (Linux: clock ticks after boot)
	std::string bootId;        // Linux: the boot the start time counts from; empty elsewhere
	std::uint32_t sessionId = 0;
	std::uint32_t obsProcessId = 0; // the OBS that launched it
	std::uint64_t obsStarted = 0;
	struct Member {
		std::uint32_t processId = 0;
		std::uint64_t started = 0;
		std::string executablePath{};
	};
	// Once the process has ended: the members of its session that had started by then (a launcher that forked and
	// exited leaves its program there).
	std::vector<Member> members;
};
