#pragma once

#include "launch/platform/platform.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A scripted process table behind platform.hpp and a clock behind timers.hpp, for testing the launcher and closer
// exactly: time moves only when a test advances it (or a blocking wait of the code under test passes it).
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
	// When it was reaped, in started's units: the members of its session started before then are its own.
	std::uint64_t freedAt = 0;
	// When set, the id names a process started then by the time it is opened: it ended and its id went to another.
	std::uint64_t startedWhenOpened = 0;
	// How long it takes to end once asked, and once forced; nothing: it never does.
	std::optional<std::chrono::milliseconds> endsAfterAsking = std::chrono::milliseconds(0);
	std::optional<std::chrono::milliseconds> endsAfterForcing = std::chrono::milliseconds(0);
	// It ends by itself just as it is asked to, so the request fails.
	bool endsAtRequest = false;
	// When it ends by the clock, once asked or forced, or as the desktop's opener.
	std::optional<std::chrono::milliseconds> endsAt{};
	platform::ExitStatus exitCode = 0;
	// The file it runs as the system reports it; empty: its name.
	std::string image{};
	bool anotherUsers = false;
	// Its command line's words; empty: its name alone.
	std::vector<std::string> commandLine{};

	std::string executable() const { return image.empty() ? name : image; }
};

struct FakeCall {
	std::string what;
	std::string fullPath;
	std::string folder;
	bool minimized = false;
	std::string arguments;
	// Made within a look run by lookAtStates, which answers from what was asked ahead.
	bool withinLook = false;
};

struct FakeRequest {
	platform::ProcessId id;
	platform::Request request;
	std::chrono::milliseconds at;

	bool operator==(const FakeRequest &other) const
	{
		return id == other.id && request == other.request && at == other.at;
	}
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

	// Moves the clock on, running every timer that falls due on the way at its own time, in order.
	void advance(std::chrono::milliseconds by);
	size_t pendingTimers() const { return timers.size(); }
	// Ends the processes whose time has come.
	void endDueProcesses();
	// As the event loop does: tells the exit watches of processes that have ended, on their way.
	void deliverExits();
	// The process exits by itself with that code.
	void exit(platform::ProcessId id, platform::ExitStatus code);

	std::vector<FakeProcess> processes;
	bool snapshotFails = false;
	int startError = 0;          // when set, startProcess fails with it
	std::string failStartOf;     // and, when set, only for this full path
	int openCode = 42;           // the shell's result where it answers at once; opened when above 32
	bool minimizedStarts = true; // as on Windows, where the window shows the flag
	bool processIdFails = false; // processId answers 0 with error 6
	// As on Windows: a request ends the process at once, and nobody can refuse it.
	bool terminationEndsAtOnce = false;
	// How long each request to end takes, as on a loaded system: the clock moves on without running timers.
	std::chrono::milliseconds requestTakes{0};
	// As on Linux: openDocument starts an opener that decides by its exit status.
	struct Opener {
		bool watched = false;
		std::optional<std::chrono::milliseconds> exitsAfter{}; // nothing: it keeps running
		int status = 0;
	} opener;
	platform::ProcessId ownId = 500; // put it into the table for its start time to be known
	std::string boot = "boot-1";
	// Paths for which fileExists is false; every other file exists.
	std::vector<std::string> missingFiles;
	struct ExitWatch {
		platform::ProcessId id;
		std::function<void(platform::ExitStatus status)> onExit;
	};
	std::vector<ExitWatch> exitWatches;
	// As inside the Flatpak sandbox: askAhead keeps what it is asked, with the files, until answerAhead.
	bool asksAhead = false;
	struct Ahead {
		std::vector<std::string> files;
		std::function<void()> then;
	};
	std::vector<Ahead> askedAhead;
	// Answers what was asked ahead so far, in order.
	void answerAhead();
	int lookDepth = 0;
	int snapshotCount = 0;
	int doubleCloses = 0;
	std::vector<FakeCall> calls;
	std::vector<platform::ProcessId> terminated; // asked to end, in order
	std::vector<FakeRequest> requests;
	std::vector<std::chrono::milliseconds> waits; // the timeouts of blocking waits
	// The ports on 127.0.0.1 that accept a connection, and the probes begun and not yet ended, with their ports.
	std::set<std::uint16_t> listeningPorts;
	std::map<platform::PortProbe, std::uint16_t> openProbes;
	platform::PortProbe lastProbe = 0;
	int probesBegun = 0;

	struct HandleState {
		platform::ProcessId id;
		bool open;
	};
	std::map<platform::ProcessHandle, HandleState> handles;
	int error = 0;
	platform::ProcessId nextId = 1000;
	std::uint64_t clock = 100; // start times handed out

	std::chrono::milliseconds now{0};
	struct Timer {
		std::uint64_t id;
		std::chrono::milliseconds due;
		std::function<void()> callback;
	};
	std::vector<Timer> timers;
	std::uint64_t lastTimer = 0;
};
