// Without a Qt application (a libobs host with no UI) no notifier can be made: an exited program is then reaped at
// the next call into the backend.
#include "process-table.hpp"
#include "scratch-folder.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include "config/config.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>

TEST(ReapingWithoutEventLoop, ExitedProgramIsReapedAtTheNextBackendCall)
{
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	ScratchFolder scratch;
	const std::string folder = scratch.folder("bin");
	const std::string name = uniqueName("once");
	scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, name);
	ASSERT_TRUE(launchProgram({folder, name, false}));
	const platform::ProcessHandle handle = registry().launchedProcesses.at(0);
	const pid_t pid = static_cast<pid_t>(platform::processId(handle));

	// Ended only once the launch is over: a program that exits by itself may do so while the launch still calls
	// into the backend, which then reaps it already.
	ASSERT_EQ(kill(pid, SIGKILL), 0);
	ASSERT_TRUE(pollFor([&] { return isZombie(pid); }));
	EXPECT_TRUE(platform::idStillReserved(handle));
	EXPECT_FALSE(isProcessRunning(uniqueName("anything")));
	EXPECT_TRUE(isGone(pid));
	EXPECT_FALSE(platform::idStillReserved(handle));

	EXPECT_TRUE(closeLaunchedPrograms()) << "it had ended";
	EXPECT_TRUE(childrenOf(getpid()).empty());
}
