// Entries with arguments are programs of their own: the running check reads the whole command line, two entries of one
// file with other arguments start, run and stop apart, and one command started for another loadout is that program.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "launch/launch.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "launch/registry.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>

namespace {

// A number no other process on the machine has on its command line.
std::string uniqueSeconds()
{
	static int count = 0;
	return "600." + std::to_string(getpid()) + std::to_string(++count);
}

std::string pythonSleeping(const std::string &tag)
{
	return "import time; time.sleep(600) # " + tag;
}

// A process the test starts itself, and the entry then asked about; its folder is where the file is.
struct CommandCase {
	const char *what;
	std::function<pid_t(ScratchFolder &, const std::string &tag, ProgramEntry &entry)> start;
	bool alreadyRunning;
};

void PrintTo(const CommandCase &row, std::ostream *out)
{
	*out << row.what;
}

ProgramEntry withArguments(const std::string &folder, const std::string &file, const std::string &arguments)
{
	ProgramEntry entry(folder, file);
	entry.arguments = arguments;
	return entry;
}

pid_t sleepFor(const std::string &seconds)
{
	return startStranger({"/bin/sleep", seconds});
}

// Started by its path with the arguments "one TAG": the kernel runs "/bin/sh PATH one TAG", which waits on a FIFO
// without a child of its own that could outlive it.
pid_t scriptWith(ScratchFolder &scratch, const std::string &tag, const std::string &asked, ProgramEntry &entry)
{
	const std::string name = uniqueName("quickmuster-with-arguments");
	const std::string folder = scratch.folder("scripts");
	const std::string script = scratch.write(folder, name, "#!/bin/sh\nread line <\"$0.fifo\"\n", 0755);
	mkfifo((script + ".fifo").c_str(), 0600);
	entry = withArguments(folder, name, asked);
	return startStranger({script, "one", tag});
}

const CommandCase commandCases[] = {
	{"the same file with the same arguments",
	 [](ScratchFolder &, const std::string &tag, ProgramEntry &entry) {
		 entry = withArguments("/bin", "sleep", tag);
		 return sleepFor(tag);
	 },
	 true},
	{"the same file with other arguments",
	 [](ScratchFolder &, const std::string &tag, ProgramEntry &entry) {
		 entry = withArguments("/bin", "sleep", tag + "1");
		 return sleepFor(tag);
	 },
	 false},
	{"an entry without arguments: any process of the name",
	 [](ScratchFolder &, const std::string &tag, ProgramEntry &entry) {
		 entry = ProgramEntry("/bin", "sleep");
		 return sleepFor(tag);
	 },
	 true},
	{"arguments split as the start splits them, quotes and all",
	 [](ScratchFolder &, const std::string &tag, ProgramEntry &entry) {
		 entry = withArguments("/usr/bin", "python3", "-c \"" + pythonSleeping(tag) + "\"");
		 return startStranger({"/usr/bin/python3", "-c", pythonSleeping(tag)});
	 },
	 true},
	{"the arguments after an option of the interpreter",
	 [](ScratchFolder &, const std::string &tag, ProgramEntry &entry) {
		 entry = withArguments("/usr/bin", "python3", "\"" + pythonSleeping(tag) + "\"");
		 return startStranger({"/usr/bin/python3", "-c", pythonSleeping(tag)});
	 },
	 false},
	{"a #! script with its arguments",
	 [](ScratchFolder &scratch, const std::string &tag, ProgramEntry &entry) {
		 return scriptWith(scratch, tag, "one " + tag, entry);
	 },
	 true},
	{"a #! script whose last arguments follow another word",
	 [](ScratchFolder &scratch, const std::string &tag, ProgramEntry &entry) {
		 return scriptWith(scratch, tag, tag, entry);
	 },
	 false},
};

} // namespace

class CommandCheck : public SystemTest, public ::testing::WithParamInterface<CommandCase> {};

// A process that runs the command is left alone; one that does not leaves the entry to start.
TEST_P(CommandCheck, StartsAnEntryOnlyWhenItsCommandIsNotRunning)
{
	const CommandCase &row = GetParam();
	ProgramEntry entry;
	const pid_t stranger = row.start(scratch, uniqueSeconds(), entry);
	ASSERT_GT(stranger, 0) << row.what;
	Config::instance().loadouts.push_back({"Commands", {entry}});
	const LaunchSummary summary = launchLoadoutSummarized("Commands");
	EXPECT_EQ(summary.alreadyRunning, row.alreadyRunning ? 1 : 0) << row.what;
	EXPECT_EQ(summary.started, row.alreadyRunning ? 0 : 1) << row.what;
	const EntryStatus status = entryStatuses(*Config::instance().findLoadout("Commands")).at(0);
	EXPECT_EQ(wireName(status.state), std::string(row.alreadyRunning ? "runningNotOurs" : "running")) << row.what;
	killStranger(stranger);
}

INSTANTIATE_TEST_SUITE_P(System, CommandCheck, ::testing::ValuesIn(commandCases));

namespace {

std::size_t loadoutIndexOf(const std::string &name)
{
	const std::vector<Loadout> &loadouts = Config::instance().loadouts;
	for (std::size_t index = 0; index < loadouts.size(); index++) {
		if (loadouts[index].name == name)
			return index;
	}
	return loadouts.size();
}

std::vector<EntryStatus> statusesOf(const std::string &loadout)
{
	return entryStatuses(*Config::instance().findLoadout(loadout));
}

} // namespace

using CommandEntries = SystemTest;

TEST_F(CommandEntries, TwoEntriesOfOneFileWithOtherArgumentsAreTwoPrograms)
{
	const std::string folder = scratch.folder("bots");
	const std::string tag = uniqueSeconds();
	ProgramEntry first = withArguments("/usr/bin", "python3",
					   scratch.write(folder, "bot1.py", pythonSleeping(tag + " bot1") + "\n"));
	ProgramEntry second = withArguments("/usr/bin", "python3",
					    scratch.write(folder, "bot2.py", pythonSleeping(tag + " bot2") + "\n"));
	Config::instance().loadouts.push_back({"Bots", {first, second}});
	const LaunchSummary summary = launchLoadoutSummarized("Bots");
	EXPECT_EQ(summary.started, 2);
	EXPECT_EQ(summary.alreadyRunning, 0);
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);

	std::vector<EntryStatus> statuses = statusesOf("Bots");
	ASSERT_EQ(statuses[0].state, ProgramState::Running);
	ASSERT_EQ(statuses[1].state, ProgramState::Running);
	const pid_t firstPid = static_cast<pid_t>(statuses[0].processId);
	const pid_t secondPid = static_cast<pid_t>(statuses[1].processId);
	EXPECT_NE(firstPid, secondPid);

	// Stop on the second row ends only its own process.
	EXPECT_EQ(closeEntryAt(loadoutIndexOf("Bots"), 1), 1u);
	EXPECT_TRUE(waitFor([secondPid] { return isGone(secondPid); }));
	EXPECT_TRUE(isAlive(firstPid));
	statuses = statusesOf("Bots");
	EXPECT_EQ(statuses[0].state, ProgramState::Running);
	EXPECT_EQ(statuses[0].processId, static_cast<std::uint32_t>(firstPid));
	EXPECT_EQ(statuses[1].state, ProgramState::NotRunning);
}

TEST_F(CommandEntries, TheSameCommandStartedForAnotherLoadoutIsThatProgram)
{
	const ProgramEntry entry = withArguments("/bin", "sleep", uniqueSeconds());
	Config::instance().loadouts.push_back({"Stream", {entry}});
	Config::instance().loadouts.push_back({"Chat", {entry}});
	ASSERT_EQ(launchLoadoutSummarized("Stream").started, 1);
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses[0]));

	// Launched by a trigger of its own, the other loadout does not start it again.
	const LaunchSummary chat = launchLoadoutSummarized("Chat", 7);
	EXPECT_EQ(chat.started, 0);
	EXPECT_EQ(chat.alreadyRunning, 1);
	EXPECT_EQ(registry().launchedProcesses.size(), 1u);
	const EntryStatus status = statusesOf("Chat").at(0);
	EXPECT_STREQ(wireName(status.state), "running");
	EXPECT_EQ(status.reason, "started for 'Stream'");
	EXPECT_EQ(status.processId, static_cast<std::uint32_t>(pid));
	EXPECT_EQ(statusesOf("Stream").at(0).reason, "");

	// That trigger's quit-on-stop ends only what it launched: nothing; "Quit Apps" ends it.
	EXPECT_EQ(closeProgramsLaunchedBy(7), 0u);
	EXPECT_TRUE(isAlive(pid));
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([pid] { return isGone(pid); }));
}

// A loadout is told by its identity, not its name: a second loadout of the same name holding the same command reads its
// program as the first one's, and after the first is renamed its row still owns it and Stop there ends it.
TEST_F(CommandEntries, ALoadoutIsToldByItsIdentityThroughRenamesAndRepeatedNames)
{
	const ProgramEntry entry = withArguments("/bin", "sleep", uniqueSeconds());
	std::vector<Loadout> &loadouts = Config::instance().loadouts;
	loadouts.push_back({"Stream", {entry}});
	loadouts.push_back({"Stream", {entry}});
	ASSERT_EQ(launchLoadoutAtSummarized(0).started, 1);
	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	const pid_t pid = static_cast<pid_t>(platform::processId(registry().launchedProcesses[0]));

	EXPECT_EQ(launchLoadoutAtSummarized(1).alreadyRunning, 1);
	EXPECT_EQ(entryStatuses(loadouts[1]).at(0).reason, "started for 'Stream'");
	EXPECT_EQ(closeEntryAt(1, 0), 0u) << "Stop on the other loadout's row ends nothing of the first";
	EXPECT_TRUE(isAlive(pid));

	loadouts[0].name = "Show";
	const EntryStatus renamed = entryStatuses(loadouts[0]).at(0);
	EXPECT_EQ(renamed.state, ProgramState::Running);
	EXPECT_EQ(renamed.reason, "");
	EXPECT_EQ(renamed.processId, static_cast<std::uint32_t>(pid));
	EXPECT_EQ(entryStatuses(loadouts[1]).at(0).reason, "started for 'Show'");
	EXPECT_EQ(closeEntryAt(0, 0), 1u);
	EXPECT_TRUE(waitFor([pid] { return isGone(pid); }));
	EXPECT_TRUE(registry().launchedProcesses.empty());
}
