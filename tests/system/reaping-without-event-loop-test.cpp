// Without a Qt application (a libobs host with no UI) no notifier can be made: an exited program is then reaped at
// the next call into the backend.
#include "process-table.hpp"
#include "scratch-folder.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"

#include "config/config.hpp"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(ReapingWithoutEventLoop, ExitedProgramIsReapedAtTheNextBackendCall)
{
	ASSERT_EQ(QCoreApplication::instance(), nullptr);
	ScratchFolder scratch;
	const std::string folder = scratch.folder("bin");
	// The program ends only when told: one that ends at once may be reaped by the launch's own backend calls on a
	// busy machine, before the test could see it as a zombie.
	const std::string name = uniqueName("once");
	const std::string fifo = folder + "/" + name + ".fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	scratch.write(folder, name, "#!/bin/sh\nread line <\"$0.fifo\"\n", 0755);
	ASSERT_TRUE(launchProgram({folder, name, false}));
	const platform::ProcessHandle handle = launchedProcesses.at(0);
	const pid_t pid = static_cast<pid_t>(platform::processId(handle));
	const int release = open(fifo.c_str(), O_WRONLY);
	ASSERT_GE(release, 0);
	ASSERT_EQ(write(release, "go\n", 3), 3);
	close(release);

	ASSERT_TRUE(pollFor([&] { return isZombie(pid); }));
	EXPECT_TRUE(platform::idStillReserved(handle));
	EXPECT_FALSE(isProcessRunning(uniqueName("anything")));
	EXPECT_TRUE(isGone(pid));
	EXPECT_FALSE(platform::idStillReserved(handle));

	EXPECT_TRUE(closeLaunchedPrograms()) << "it had ended";
	EXPECT_TRUE(childrenOf(getpid()).empty());
}
