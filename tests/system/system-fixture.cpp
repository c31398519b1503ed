/*
 * Prepares and clears the process-wide state that tests with real programs share: the registry,
 * the configured loadouts and this process's children. SetUp insists on an empty registry,
 * launchAll goes through the ordinary loadout launch, and TearDown closes, releases, kills what is
 * left and then waits for it to be collected. The remaining functions build the log lines that
 * tests compare with and parse what helper programs wrote to files. The two override classes
 * change the environment until they are destroyed.
 */
#include "system-fixture.hpp"
#include "process-table.hpp"

#include "launch/end-watch.hpp"
#include "launch/launch.hpp"
#include "launch/opener-watch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

static const char *loadoutName = "System test";

void SystemTest::SetUp()
{
	// A handle left from an earlier test would be taken for one of this test's, so the test body
	// does not run at all then.
	ASSERT_TRUE(registry().launchedProcesses.empty());
	Config::instance().loadouts.clear();
}

void SystemTest::TearDown()
{
	// An opener the test did not wait for is not watched into the next one.
	stopWatchingOpeners();
	closeLaunchedPrograms();
	releaseLaunchedProcesses();
	Config::instance().loadouts.clear();
	// Whatever a failed test left behind is ended here; the reaper must then collect every launched program.
	for (pid_t pid : childrenOf(getpid())) {
		if (isAlive(pid))
			kill(pid, SIGKILL);
	}
	// Closing is done once every process asked to end has been seen gone, so no line of it comes in the next test.
	EXPECT_TRUE(waitFor([] { return childrenOf(getpid()).empty() && processesBeingEnded().empty(); }))
		<< "children left: " << childrenOf(getpid()).size() << ", zombies among them: " << zombieChildren()
		<< ", processes still being ended: " << processesBeingEnded().size();
}

bool SystemTest::launchAll(const std::vector<ProgramEntry> &programs)
{
	Config &config = Config::instance();
	// Lets a test call launchAll repeatedly: the name then finds the new programs, not those of
	// the call before.
	config.removeLoadout(loadoutName);
	config.loadouts.push_back({loadoutName, programs});
	return launchLoadout(loadoutName);
}

ProgramEntry SystemTest::entryFor(const std::string &fullPath, bool minimized)
{
	// "/tmp/x/bin/bot" becomes the folder "/tmp/x/bin" and the file "bot". The path must contain a
	// slash, or both parts would be the whole string.
	const size_t slash = fullPath.rfind('/');
	return {fullPath.substr(0, slash), fullPath.substr(slash + 1), minimized};
}

std::string launchedLine(const std::string &executable, platform::ProcessHandle handle)
{
	char text[64];
	std::snprintf(text, sizeof(text), " (handle: %p)", handle);
	return "Successfully launched: " + executable + text;
}

std::string terminatedLine(platform::ProcessHandle handle)
{
	char text[96];
	std::snprintf(text, sizeof(text), "Successfully terminated process (handle: %p)", handle);
	return text;
}

std::string failedLine(platform::ProcessHandle handle, int error)
{
	char text[128];
	std::snprintf(text, sizeof(text), "Failed to terminate process (handle: %p), error code: %d", handle, error);
	return text;
}

std::string alreadyEndedLine(platform::ProcessHandle handle)
{
	char text[96];
	std::snprintf(text, sizeof(text), "Process already ended (handle: %p)", handle);
	return text;
}

std::vector<std::map<std::string, std::string>> probeRecords(const std::string &path)
{
	// The last map is the record being filled. A "." line completes it and opens the next, so
	// "a=1", ".", "b=2" yields just {a: 1}: the final map, empty or unfinished, is dropped at the
	// end. A missing file yields no records.
	std::vector<std::map<std::string, std::string>> records(1);
	std::istringstream text(readFile(path));
	std::string line;
	while (std::getline(text, line)) {
		if (line == ".") {
			records.emplace_back();
			continue;
		}
		// Only the first equals sign separates, so a value may contain more of them.
		const size_t equals = line.find('=');
		records.back()[line.substr(0, equals)] = line.substr(equals + 1);
	}
	records.pop_back();
	return records;
}

std::vector<OpenerCall> openerCalls(const std::string &path)
{
	std::vector<OpenerCall> calls;
	std::istringstream text(readFile(path));
	OpenerCall call;
	// A call takes three lines in a fixed order. One that is still being written, with fewer
	// lines, is left out.
	while (std::getline(text, call.argumentCount) && std::getline(text, call.argument) &&
	       std::getline(text, call.folder))
		calls.push_back(call);
	return calls;
}

PathOverride::PathOverride(const std::string &path) : saved(std::getenv("PATH") ? std::getenv("PATH") : "")
{
	setenv("PATH", path.c_str(), 1);
}

PathOverride::~PathOverride()
{
	setenv("PATH", saved.c_str(), 1);
}

std::string PathOverride::withStandInOpener()
{
	const char *path = std::getenv("PATH");
	return std::string(QUICKMUSTER_OPENER_FOLDER) + ":" + (path ? path : "/usr/bin:/bin");
}

// Only the pointer is kept, so the name must outlive the object; a string literal does.
EnvironmentOverride::EnvironmentOverride(const char *variable, const std::string &value) : name(variable)
{
	setenv(name, value.c_str(), 1);
}

EnvironmentOverride::~EnvironmentOverride()
{
	unsetenv(name);
}
