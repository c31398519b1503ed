// The module's unload may come after OBS's event loop has stopped: the programs being ended are waited for there and
// then, through their pidfds, and each is logged as it ends.
#include "log-witness.hpp"
#include "process-table.hpp"
#include "scratch-folder.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include "config/config.hpp"

#include <QCoreApplication>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <util/base.h>

// With no application object there is no event loop to report an ended process, so closeRegistry
// has to do the waiting itself. One program ignores SIGTERM and the other ends on it, which tells
// a polite end from a forced one.
TEST(UnloadWithoutEventLoop, WaitsForEveryProgramBeingEndedAndForcesTheStubbornOne)
{
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	ScratchFolder scratch;
	LogCapture log;
	const std::string folder = scratch.folder("bin");
	const std::string stubborn = uniqueName("stubborn");
	// Reading from a fifo nobody writes to blocks the shell itself, so the script idles without a
	// child process such as sleep.
	mkfifo((folder + "/" + stubborn + ".fifo").c_str(), 0600);
	scratch.write(folder, stubborn,
		      "#!/bin/sh\ntrap '' TERM\necho ready >\"$0.record\"\n"
		      "while :; do read line <\"$0.fifo\"; done 2>/dev/null\n",
		      0755);
	const std::string quick = uniqueName("quick");
	scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, quick);
	ASSERT_TRUE(launchProgram({folder, stubborn, false}));
	ASSERT_TRUE(launchProgram({folder, quick, false}));
	// A copy in launch order, 0 the stubborn program and 1 the quick one, still usable for the
	// expected lines after the registry has changed.
	const std::vector<platform::ProcessHandle> handles = registry().launchedProcesses;
	const pid_t stubbornPid = static_cast<pid_t>(platform::processId(handles[0]));
	const pid_t quickPid = static_cast<pid_t>(platform::processId(handles[1]));
	// The script writes its record after setting the trap. Asked to end any sooner, it could die
	// of SIGTERM and nothing would need forcing.
	ASSERT_TRUE(pollFor([&] { return readFile(folder + "/" + stubborn + ".record") == "ready\n"; }));
	LogWitness witness([=] {
		return std::string(isAlive(stubbornPid) ? "stubborn running" : "stubborn ended") +
		       (isAlive(quickPid) ? ", quick running" : ", quick ended");
	});
	// Drops the launch lines, so the comparison below covers the ending alone.
	log.lines.clear();

	EXPECT_TRUE(closeLaunchedPrograms());
	// Closing has only asked so far; the forced end comes within closeRegistry.
	EXPECT_TRUE(isAlive(stubbornPid));
	closeRegistry();

	// The quick program was launched second but is logged first: lines follow the order of ending,
	// not of launching.
	EXPECT_EQ(log.texts(), (std::vector<std::string>{terminatedLine(handles[1]), terminatedLine(handles[0])}));
	EXPECT_EQ(witness.when(terminatedLine(handles[1])), "stubborn running, quick ended");
	EXPECT_EQ(witness.when(terminatedLine(handles[0])), "stubborn ended, quick ended");
	EXPECT_TRUE(childrenOf(getpid()).empty()) << "both were reaped before the reaper stopped";
	// Reached with something to do only when the check above failed; it keeps leftovers out of
	// later tests.
	for (pid_t left : childrenOf(getpid())) {
		kill(left, SIGKILL);
		waitpid(left, nullptr, 0);
	}
}
