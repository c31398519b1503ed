#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// What ps says about the process: empty once it is gone, "Z" while it is a zombie.
std::string psState(pid_t pid)
{
	const std::string command = "timeout 5 ps -o stat= -p " + std::to_string(pid);
	FILE *ps = popen(command.c_str(), "r");
	if (!ps)
		return "?";
	char line[64] = "";
	const bool any = std::fgets(line, sizeof(line), ps) != nullptr;
	pclose(ps);
	return any ? std::string(line, line + std::strcspn(line, " \n")) : "";
}

size_t countLines(const std::vector<std::string> &lines, const std::string &prefix)
{
	size_t count = 0;
	for (const std::string &line : lines)
		count += line.rfind(prefix, 0) == 0;
	return count;
}

} // namespace

class Reaping : public SystemTest {};

// Only the event loop runs while the test waits, so only the reaper's notifier can have collected the program.
TEST_F(Reaping, ExitedProgramIsReapedOnTheEventLoopAndStartsAgain)
{
	const std::string record = scratch.path + "/probe.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_PROBE_RECORD", record);
	const std::string program =
		scratch.install(QUICKMUSTER_PROBE_HELPER, scratch.folder("bin"), uniqueName("once"));
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const platform::ProcessHandle first = registry().launchedProcesses.at(0);
	const pid_t pid = static_cast<pid_t>(platform::processId(first));

	ASSERT_TRUE(waitFor([&] { return isGone(pid); })) << "still there, as " << psState(pid);
	EXPECT_EQ(psState(pid), "");
	EXPECT_FALSE(platform::idStillReserved(first));

	ASSERT_TRUE(launchAll({entryFor(program)}));
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	EXPECT_EQ(log.texts(), (std::vector<std::string>{
				       launchedLine(entryFor(program).executable, first),
				       launchedLine(entryFor(program).executable, registry().launchedProcesses[1])}));
	EXPECT_TRUE(waitFor([&] { return probeRecords(record).size() == 2; }));
}

TEST_F(Reaping, HundredLaunchAndCloseCyclesGainNothing)
{
	const std::string record = scratch.path + "/opener.txt";
	EnvironmentOverride recordTo("QUICKMUSTER_OPENER_RECORD", record);
	PathOverride path(PathOverride::withStandInOpener());
	const std::string program =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("cycling"));
	const std::string document = scratch.write(scratch.folder("docs"), "notes.txt", "hello\n");
	size_t lines = 0;
	// Done when the program is gone and both its lines and the document's are in.
	const auto cycle = [&] {
		EXPECT_TRUE(launchAll({entryFor(program), entryFor(document)}));
		EXPECT_TRUE(closeLaunchedPrograms());
		lines += 3;
		return waitFor([&] { return childrenOf(getpid()).empty() && log.lines.size() == lines; });
	};
	// One cycle first, so that what the first use allocates once is not counted.
	ASSERT_TRUE(cycle());
	const int descriptorsBefore = openDescriptorCount();
	const int zombiesBefore = zombieChildren();
	const long residentBefore = residentKilobytes();

	for (int i = 0; i < 100; i++)
		ASSERT_TRUE(cycle()) << "cycle " << i << ": children left " << childrenOf(getpid()).size();

	const int descriptorsAfter = openDescriptorCount();
	const int zombiesAfter = zombieChildren();
	const long residentAfter = residentKilobytes();
	std::cout << "100 cycles: descriptors " << descriptorsBefore << " -> " << descriptorsAfter << ", zombies "
		  << zombiesBefore << " -> " << zombiesAfter << ", resident KiB " << residentBefore << " -> "
		  << residentAfter << std::endl;
	RecordProperty("descriptorsGained", descriptorsAfter - descriptorsBefore);
	RecordProperty("residentKiBGained", static_cast<int>(residentAfter - residentBefore));
	EXPECT_EQ(descriptorsAfter, descriptorsBefore);
	EXPECT_EQ(zombiesAfter, 0);
	const std::vector<std::string> texts = log.texts();
	EXPECT_EQ(countLines(texts, "Successfully launched: "), 101u);
	EXPECT_EQ(countLines(texts, "Successfully opened file: notes.txt"), 101u);
	EXPECT_EQ(countLines(texts, "Successfully terminated process "), 101u);
	EXPECT_EQ(texts.size(), 303u);
	EXPECT_EQ(openerCalls(record).size(), 101u);
}

// After shutdown nothing of the backend is left on the event loop: a program that exits then is no longer collected,
// and only the registry's own descriptor is still open until the registry is closed.
TEST_F(Reaping, ShutdownReleasesEverythingTheBackendKeeps)
{
	const std::string program =
		scratch.install(QUICKMUSTER_SLEEP_HELPER, scratch.folder("bin"), uniqueName("left"));
	const int descriptors = openDescriptorCount();
	ASSERT_TRUE(launchAll({entryFor(program)}));
	const platform::ProcessHandle handle = registry().launchedProcesses.at(0);
	const pid_t pid = static_cast<pid_t>(platform::processId(handle));
	EXPECT_EQ(openDescriptorCount(), descriptors + 1) << "one pidfd, which the registry and the reaper share";

	platform::shutdown();
	EXPECT_EQ(openDescriptorCount(), descriptors + 1) << "the registry's handle keeps the pidfd";
	kill(pid, SIGKILL);
	runEventsFor(300);
	EXPECT_TRUE(isZombie(pid)) << "something still reaps after shutdown";

	log.lines.clear();
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_EQ(log.texts(), std::vector<std::string>{alreadyEndedLine(handle)});
	EXPECT_EQ(openDescriptorCount(), descriptors);
	EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), pid);
}
