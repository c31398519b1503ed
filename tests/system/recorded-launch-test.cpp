// launched.json as instances in processes of their own leave it: one killed in the middle of a launch, two launching
// at the same time.
#include "process-table.hpp"
#include "system-fixture.hpp"

#include "config/launched-file.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/platform/file-lock.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <QString>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A launching instance; killed and reaped however the test ends.
class Instance {
public:
	Instance(const std::string &file, const std::string &loadout, const std::vector<std::string> &programs,
		 bool oneByOne = false, bool looking = false)
	{
		std::vector<std::string> words = {QUICKMUSTER_LAUNCHING_INSTANCE, file, loadout};
		if (oneByOne)
			words.push_back("--one-by-one");
		if (looking)
			words.push_back("--looking");
		words.insert(words.end(), programs.begin(), programs.end());
		std::vector<char *> argv;
		for (std::string &word : words)
			argv.push_back(word.data());
		argv.push_back(nullptr);
		int out[2];
		if (pipe2(out, O_CLOEXEC) != 0)
			return;
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
		if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
			pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		close(out[1]);
		output = out[0];
	}
	~Instance()
	{
		kill();
		close(output);
	}
	Instance(const Instance &) = delete;
	Instance &operator=(const Instance &) = delete;

	// Whether it said that its launch returned within the time.
	bool launched(int milliseconds = 30000)
	{
		std::string text;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
		while (text.find("launched\n") == std::string::npos) {
			const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now());
			pollfd entry = {output, POLLIN, 0};
			if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
				return false;
			char buffer[64];
			const ssize_t got = read(output, buffer, sizeof(buffer));
			if (got <= 0)
				return false;
			text.append(buffer, static_cast<std::size_t>(got));
		}
		return true;
	}

	void kill()
	{
		if (pid <= 0)
			return;
		::kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		pid = -1;
	}

	pid_t pid = -1;

private:
	int output = -1;
};

// The live processes started as one of the programs, in one pass over /proc.
std::vector<pid_t> runningAmong(const std::vector<std::string> &programs)
{
	const std::set<std::string> wanted(programs.begin(), programs.end());
	std::vector<pid_t> pids;
	for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator("/proc")) {
		const std::string name = entry.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		const pid_t pid = std::stoi(name);
		if (wanted.count(firstArgument(pid)))
			pids.push_back(pid);
	}
	std::sort(pids.begin(), pids.end());
	return pids;
}

// Ends what the instances left running, which has no parent in the test to reap it.
void endAll(const std::vector<std::string> &programs)
{
	for (pid_t pid : runningAmong(programs))
		kill(pid, SIGKILL);
	EXPECT_TRUE(pollFor([&programs] { return runningAmong(programs).empty(); }));
}

class RecordedLaunch : public SystemTest {
protected:
	void TearDown() override
	{
		stopKeepingLaunchedState();
		SystemTest::TearDown();
	}

	std::string file() const { return scratch.path + "/launched.json"; }

	std::vector<std::string> install(const std::string &base, int count) const
	{
		const std::string folder = scratch.folder("bin");
		std::vector<std::string> programs;
		for (int i = 0; i < count; i++)
			programs.push_back(scratch.install(QUICKMUSTER_SLEEP_HELPER, folder, uniqueName(base)));
		return programs;
	}
};

} // namespace

// However far the launch had come, what it had started is taken back by the next run, the program being started
// at the kill excepted, and Quit Apps ends it.
TEST_F(RecordedLaunch, AnInstanceKilledMidLaunchLosesAtMostTheProgramBeingStarted)
{
	const std::vector<std::string> programs = install("crash", 100);
	for (const std::size_t killedAt : {10u, 50u, 90u}) {
		SCOPED_TRACE("killed once " + std::to_string(killedAt) + " programs ran");
		std::remove(file().c_str());
		Instance instance(file(), "Crash", programs);
		ASSERT_GT(instance.pid, 0);
		ASSERT_TRUE(pollFor([&] { return childrenOf(instance.pid).size() >= killedAt; }));
		instance.kill();
		const std::vector<pid_t> left = runningAmong(programs);
		// The child being started may not run its program yet when the test looks.
		ASSERT_GE(left.size() + 1, killedAt);
		ASSERT_LT(left.size(), programs.size()) << "the launch had ended before the kill";

		std::vector<ProgramEntry> entries;
		for (const std::string &program : programs)
			entries.push_back(entryFor(program));
		Config::instance().loadouts = {{"Crash", entries}};
		keepLaunchedProgramsIn(launchedFileStore(QString::fromStdString(file())));
		std::vector<pid_t> takenBack;
		for (platform::ProcessHandle handle : registry().launchedProcesses)
			takenBack.push_back(static_cast<pid_t>(platform::processId(handle)));
		std::sort(takenBack.begin(), takenBack.end());
		EXPECT_GE(takenBack.size() + 1, left.size());
		EXPECT_TRUE(std::includes(left.begin(), left.end(), takenBack.begin(), takenBack.end()));

		EXPECT_TRUE(closeLaunchedPrograms());
		const std::set<pid_t> ended(takenBack.begin(), takenBack.end());
		EXPECT_TRUE(waitFor([&] {
			const std::vector<pid_t> now = runningAmong(programs);
			return std::none_of(now.begin(), now.end(), [&ended](pid_t pid) { return ended.count(pid); });
		}));
		stopKeepingLaunchedState();
		endAll(programs);
	}
}

// A script that hands over to its program by exec while the launch still runs is recorded with the program's
// executable at the next start, so a crash does not leave a record that take-back must refuse. One that handed over
// since the last start may still be lost with the one being started.
TEST_F(RecordedLaunch, AScriptThatHandsOverDuringTheLaunchIsTakenBackAfterACrash)
{
	const std::vector<std::string> helpers = install("handed", 1);
	const std::string folder = scratch.folder("scripts");
	std::vector<std::string> programs;
	for (int i = 0; i < 100; i++)
		programs.push_back(scratch.write(folder, uniqueName("wrap"),
						 "#!/bin/sh\nsleep 0.1\nexec " + helpers[0] + "\n", 0755));
	std::remove(file().c_str());
	Instance instance(file(), "Crash", programs);
	ASSERT_GT(instance.pid, 0);
	ASSERT_TRUE(pollFor([&] { return childrenOf(instance.pid).size() >= 60; }));
	kill(instance.pid, SIGSTOP);
	const std::vector<pid_t> children = childrenOf(instance.pid);
	std::size_t handedOver = 0;
	for (const pid_t child : children) {
		std::error_code error;
		handedOver +=
			std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error).string() ==
			helpers[0];
	}
	instance.kill();
	std::vector<ProgramEntry> entries;
	for (const std::string &program : programs)
		entries.push_back(entryFor(program));
	Config::instance().loadouts = {{"Crash", entries}};
	keepLaunchedProgramsIn(launchedFileStore(QString::fromStdString(file())));
	EXPECT_GE(registry().launchedProcesses.size() + 2, handedOver) << children.size() << " had started";
	closeLaunchedPrograms();
	stopKeepingLaunchedState();
	endAll(helpers);
}

// Each save reads, merges and writes under the lock: neither instance's records are lost to the other's, whether a
// loadout's launch adds them to the journal or each start rewrites the file.
TEST_F(RecordedLaunch, TwoInstancesLaunchingAtOnceKeepEveryRecord)
{
	const std::vector<std::string> first = install("first", 40);
	const std::vector<std::string> second = install("second", 40);
	std::vector<std::string> all = first;
	all.insert(all.end(), second.begin(), second.end());
	for (int run = 1; run <= 20; run++) {
		const bool oneByOne = run % 2 == 0;
		SCOPED_TRACE("run " + std::to_string(run) + (oneByOne ? ", one by one" : ", a loadout's launch"));
		std::remove(file().c_str());
		Instance one(file(), "One", first, oneByOne);
		Instance two(file(), "Two", second, oneByOne);
		ASSERT_TRUE(one.launched());
		ASSERT_TRUE(two.launched());
		ASSERT_EQ(runningAmong(all).size(), all.size());
		const auto recorded = [this] {
			std::set<std::uint32_t> ids;
			for (const LaunchedRecord &record :
			     readLaunchedFile(QString::fromStdString(file())).value_or(std::vector<LaunchedRecord>()))
				ids.insert(record.processId);
			return ids;
		};
		// A save that found the lock taken is still to come on the instance's timer.
		pollFor([&] { return recorded().size() == all.size(); });
		const std::vector<pid_t> running = runningAmong(all);
		const std::set<std::uint32_t> ids = recorded();
		EXPECT_EQ(ids.size(), running.size());
		EXPECT_EQ(std::set<std::uint32_t>(running.begin(), running.end()), ids);
		one.kill();
		two.kill();
		endAll(all);
	}
}

namespace {

std::vector<std::string> linesStartingWith(const LogCapture &log, const std::string &start)
{
	std::vector<std::string> lines;
	for (const LogLine &line : log.lines) {
		if (line.text.rfind(start, 0) == 0)
			lines.push_back(line.text);
	}
	return lines;
}

} // namespace

// Another OBS holding the lock is waited for on the event loop, never in the call: after two seconds the save has
// failed and says why, once; when the lock comes free the retry records the program and the line goes.
TEST_F(RecordedLaunch, ASaveThatFindsTheLockTakenFailsAfterTwoSecondsAndSucceedsOnceItIsFree)
{
	const QString path = QString::fromStdString(file());
	const fileLock::Attempt held = fileLock::tryLock(file() + ".lock");
	ASSERT_NE(held.handle, -1);
	keepLaunchedProgramsIn(launchedFileStore(path));
	ASSERT_TRUE(launchAll({entryFor(install("locked", 1)[0])}));
	EXPECT_EQ(recordingProblem(), "");
	EXPECT_TRUE(readLaunchedFile(path).value().empty());

	runEventsFor(2500);
	EXPECT_EQ(recordingProblem(), "Could not record the started programs: launched.json is in use by another OBS. "
				      "They will not be closed after a crash.");
	EXPECT_EQ(linesStartingWith(log, "Could not save the launched programs"),
		  std::vector<std::string>{"Could not save the launched programs to '" + file() +
					   "': launched.json is in use by another OBS"});

	fileLock::unlock(held.handle);
	EXPECT_TRUE(waitFor([] { return recordingProblem().empty(); }));
	EXPECT_EQ(readLaunchedFile(path).value().size(), 1u);
}

// A save the system refuses is shown until one succeeds, and logged once for its reason however often it recurs.
TEST_F(RecordedLaunch, AFailedSaveIsShownUntilASaveSucceedsAndLoggedOncePerReason)
{
	// A file where the folder should be: neither the journal, nor the file, nor its lock can be made.
	const std::string folder = scratch.write(scratch.path, "settings", "not a folder");
	const QString path = QString::fromStdString(folder + "/launched.json");
	keepLaunchedProgramsIn(launchedFileStore(path));
	ASSERT_TRUE(launchAll({entryFor(install("unrecorded", 1)[0]), entryFor(install("unrecorded", 1)[0])}));
	const std::string shown = recordingProblem();
	EXPECT_EQ(shown.rfind("Could not record the started programs: ", 0), 0u) << shown;
	EXPECT_GT(shown.size(), std::string("Could not record the started programs: . They will not be closed after "
					    "a crash.")
					.size())
		<< "the reason is given";
	EXPECT_EQ(
		linesStartingWith(log, "Could not save the launched programs to '" + path.toStdString() + "': ").size(),
		1u);

	std::remove(folder.c_str());
	scratch.folder("settings");
	saveLaunchedState();
	EXPECT_EQ(recordingProblem(), "");
	EXPECT_EQ(readLaunchedFile(path).value().size(), 2u);
}

namespace {

bool recordedAsMember(const std::string &file, pid_t pid)
{
	const std::optional<std::vector<LaunchedRecord>> records = readLaunchedFile(QString::fromStdString(file));
	return records && std::any_of(records->begin(), records->end(), [pid](const LaunchedRecord &record) {
		       return std::any_of(record.members.begin(), record.members.end(),
					  [pid](const LaunchedRecord::Member &member) {
						  return member.processId == static_cast<std::uint32_t>(pid);
					  });
	       });
}

std::vector<pid_t> registeredIds()
{
	std::vector<pid_t> ids;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		ids.push_back(static_cast<pid_t>(platform::processId(handle)));
	std::sort(ids.begin(), ids.end());
	return ids;
}

} // namespace

// A launcher script starts its program, and after the instance was killed a second one, and exits: the next run takes
// both back through the launcher's session, which the program it recorded still holds, and starts nothing again.
TEST_F(RecordedLaunch, AWrappersProgramsAreTakenBackAfterItExitedWhileTheInstanceWasDown)
{
	const std::vector<std::string> programs = install("wrapped", 2);
	const std::string folder = scratch.folder("launchers");
	const std::string launcher = scratch.write(
		folder, uniqueName("launcher"),
		"#!/bin/sh\n\"" + programs[0] + "\" &\nread line <\"$0.fifo\"\n\"" + programs[1] + "\" &\n", 0755);
	ASSERT_EQ(mkfifo((launcher + ".fifo").c_str(), 0600), 0);

	Instance instance(file(), "Wrap", {launcher}, false, true);
	ASSERT_TRUE(instance.launched());
	ASSERT_TRUE(pollFor([&] { return processesStartedAs(programs[0]).size() == 1; }));
	const pid_t first = processesStartedAs(programs[0]).front();
	ASSERT_EQ(childrenOf(instance.pid).size(), 1u);
	const pid_t launcherPid = childrenOf(instance.pid).front();
	// The state look records what the running launcher has started.
	ASSERT_TRUE(pollFor([&] { return recordedAsMember(file(), first); }));
	instance.kill();

	// Let go, the launcher starts the second program and exits.
	const int fifo = open((launcher + ".fifo").c_str(), O_WRONLY | O_CLOEXEC);
	ASSERT_GE(fifo, 0);
	ASSERT_EQ(write(fifo, "go\n", 3), 3);
	close(fifo);
	ASSERT_TRUE(pollFor([&] { return processesStartedAs(programs[1]).size() == 1; }));
	const pid_t second = processesStartedAs(programs[1]).front();
	ASSERT_TRUE(pollFor([launcherPid] { return isGone(launcherPid) || isZombie(launcherPid); }));

	Config::instance().loadouts = {{"Wrap", {entryFor(launcher)}}};
	keepLaunchedProgramsIn(launchedFileStore(QString::fromStdString(file())));
	EXPECT_EQ(registeredIds(), (std::vector<pid_t>{std::min(first, second), std::max(first, second)}));
	const LaunchSummary again = launchLoadoutSummarized("Wrap");
	EXPECT_EQ(again.started, 0);
	EXPECT_EQ(again.alreadyRunning, 1);
	EXPECT_EQ(processesStartedAs(programs[0]).size() + processesStartedAs(programs[1]).size(), 2u);

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return isGone(first) && isGone(second); }));
	stopKeepingLaunchedState();
	endAll(programs);
}
