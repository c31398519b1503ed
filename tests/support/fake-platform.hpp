#pragma once

#include "launch/platform.hpp"

#include <map>
#include <string>
#include <vector>

// A scripted process table behind platform.hpp, for testing the launcher and closer exactly.
struct FakeProcess {
	platform::ProcessId id = 0;
	platform::ProcessId parentId = 0;
	platform::ProcessId sessionId = 0;
	std::string name;
	std::uint64_t started = 1;
	bool alive = true;
	bool refusesOpen = false;
	bool refusesTermination = false;
	bool reaped = false; // its id may already name another process
	// When set, the id names a process started then by the time it is opened: it ended and its id went to another.
	std::uint64_t startedWhenOpened = 0;
};

struct FakeCall {
	std::string what;
	std::string fullPath;
	std::string folder;
	bool minimized = false;
};

class FakePlatform {
public:
	static FakePlatform &instance();
	void reset();

	FakeProcess &add(FakeProcess process);
	FakeProcess *find(platform::ProcessId id);
	// A handle of the kind startProcess returns, for a process put in by the test.
	platform::ProcessHandle handleFor(platform::ProcessId id);
	bool isOpen(platform::ProcessHandle handle) const;
	size_t openHandleCount() const;

	std::vector<FakeProcess> processes;
	bool snapshotFails = false;
	int startError = 0;          // when set, startProcess fails with it
	int openCode = 42;           // the opener's result; opened when above 32
	bool minimizedStarts = true; // as on Windows, where the window shows the flag
	bool processIdFails = false; // processId answers 0 with error 6
	int snapshotCount = 0;
	int doubleCloses = 0;
	std::vector<FakeCall> calls;
	std::vector<platform::ProcessId> terminated;

	struct HandleState {
		platform::ProcessId id;
		bool open;
	};
	std::map<platform::ProcessHandle, HandleState> handles;
	int error = 0;
	platform::ProcessId nextId = 1000;
	std::uint64_t clock = 100;
};
