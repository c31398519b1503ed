// The plug-in's launching inside the sandbox, through the platform layer as the module links it: what a loadout
// starts runs on the host, the running check and "Quit Apps" look at the host, launched.json names host processes and
// take-back finds them there; a host process it did not start is never signalled, whatever launched.json says.
#include "host-fixture.hpp"
#include "launch/platform/flatpak/host-pass.hpp"
#include "log-capture.hpp"

#include "config/config.hpp"
#include "config/launched-file.hpp"
#include "config/launched-store.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/output-log.hpp"
#include "launch/process-closer.hpp"
#include "launch/program-state.hpp"
#include "ui/launch-outcomes.hpp"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::flatpak;

namespace {

const char *const loadoutName = "Flatpak test";

ProgramEntry entryFor(const std::string &fullPath, const std::string &arguments = std::string())
{
	const size_t slash = fullPath.rfind('/');
	ProgramEntry entry(fullPath.substr(0, slash), fullPath.substr(slash + 1));
	entry.arguments = arguments;
	return entry;
}

// The host's od, with which a listing reads the command lines, found first on the helper's PATH: once the rig holds
// it, the first od of a listing waits for the release (5 s at most) and then notes that it went on; with the rig's
// "fail", that listing is then killed instead, its output cut short.
std::string heldOd(const std::string &rig)
{
	return "#!/bin/sh\nrig='" + rig + "'\n" + R"sh(if [ -e "$rig/hold" ] && mkdir "$rig/waiting" 2>/dev/null; then
	i=0
	while [ ! -e "$rig/release" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
	: >"$rig/went-on"
	if [ -e "$rig/fail" ]; then
		kill -KILL $PPID
		exit 1
	fi
fi
exec /usr/bin/od "$@"
)sh";
}

// The rig's folder (TMPDIR), which outlives the case's scratch folder: the od there is inert without the hold.
void installHeldOd(ScratchFolder &scratch, const std::string &rig)
{
	const std::string hostBin = std::string(std::getenv("TMPDIR")) + "/host-bin";
	ASSERT_TRUE(mkdir(hostBin.c_str(), 0755) == 0 || errno == EEXIST);
	scratch.write(hostBin, "od", heldOd(rig), 0755);
}

// Runs the event loop for that long, as OBS's does meanwhile.
void runEventLoopFor(std::chrono::milliseconds during)
{
	const auto until = std::chrono::steady_clock::now() + during;
	while (std::chrono::steady_clock::now() < until)
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool exists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

bool inSandboxProc(platform::ProcessId id)
{
	return access(("/proc/" + std::to_string(id)).c_str(), F_OK) == 0;
}

// The longest the event loop went without running a timer due every 5 ms, until done (10 s at most).
std::chrono::milliseconds longestStallUntil(const std::function<bool()> &done)
{
	using Clock = std::chrono::steady_clock;
	auto last = Clock::now();
	Clock::duration longest{};
	QTimer tick;
	QObject::connect(&tick, &QTimer::timeout, [&] {
		longest = std::max(longest, Clock::now() - last);
		last = Clock::now();
	});
	tick.start(5);
	const auto until = Clock::now() + std::chrono::seconds(10);
	while (!done() && Clock::now() < until)
		QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
	return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

std::chrono::milliseconds longestStall(std::chrono::milliseconds during)
{
	const auto until = std::chrono::steady_clock::now() + during;
	return longestStallUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

class HostLaunchTest : public HostFixture {
protected:
	void SetUp() override
	{
		HostFixture::SetUp();
		Config::instance().loadouts.clear();
		followLaunchOutcomes();
	}

	void TearDown() override
	{
		stopFollowingLaunchOutcomes();
		closeLaunchedPrograms();
		waitFor([] { return !programsBeingEnded(); });
		stopKeepingLaunchedState();
		releaseLaunchedProcesses();
		Config::instance().loadouts.clear();
		keepOutputLogsIn(std::string());
		// Whatever a failed case left running on the host from its scratch folder.
		std::vector<HostIdentity> left;
		for (const HostProcess &process : listHost().processes)
			if (process.executable.rfind(scratch.path, 0) == 0)
				left.push_back({process.id, process.userId, process.started, process.executable});
		if (!left.empty())
			signalChecked(platform::Request::force, left);
	}

	// Inside the sandbox a launch asks the host first and then starts one entry per turn of the event loop: it is
	// over once no entry waits for the host, and counted then as the window counts it.
	LaunchSummary launch(const std::vector<ProgramEntry> &entries)
	{
		Config &config = Config::instance();
		config.removeLoadout(loadoutName);
		config.loadouts.push_back({loadoutName, entries});
		const LaunchSummary asked = launchLoadoutSummarized(loadoutName);
		EXPECT_TRUE(waitFor([this] { return !asksTheHost(); })) << "the launch never went on";
		// Its last change, told on the event loop.
		QCoreApplication::processEvents();
		const std::optional<LaunchOutcome> outcome = launchOutcome(asked.launchId);
		return outcome ? outcome->summary : asked;
	}

	// The layers run at the same time, in sandboxes whose processes have the same ids, and a program of the same
	// name that another one started would count as running: each name here bears the number of the case's scratch
	// folder.
	std::string ownName(const std::string &name) const
	{
		return name + "-" + scratch.path.substr(scratch.path.rfind('-') + 1);
	}

	// A launch as the cases that hold the host's listings want it: no look at the states follows it (one long after
	// the last listing waits for a fresh one), and it is past the time its programs settle in, whose looks at their
	// executables ask the host.
	void launchAndSettle(const std::vector<ProgramEntry> &entries)
	{
		ASSERT_EQ(launch(entries).started, static_cast<int>(entries.size()));
		stopFollowingLaunchOutcomes();
		runEventLoopFor(std::chrono::milliseconds(2500));
	}

	// Holds the next listing of the host's processes (installHeldOd); the rig's folder.
	std::string holdNextListing()
	{
		const std::string rig = scratch.folder("rig");
		installHeldOd(scratch, rig);
		scratch.write(rig, "hold", "");
		return rig;
	}

	bool asksTheHost()
	{
		const std::vector<EntryStatus> now = statuses();
		return std::any_of(now.begin(), now.end(), [](const EntryStatus &status) {
			return status.state == ProgramState::Waiting && status.reason == "asking the host";
		});
	}

	std::vector<EntryStatus> statuses() { return entryStatuses(*Config::instance().findLoadout(loadoutName)); }

	QString file() const { return QString::fromStdString(scratch.path + "/launched.json"); }
	void load() { keepLaunchedProgramsIn(launchedFileStore(file())); }
	// As an unload without autoclose leaves it: the programs run on, their handles are let go.
	static void unload()
	{
		saveLaunchedStateForNextRun();
		stopKeepingLaunchedState();
		releaseLaunchedProcesses();
	}

	// Whether the host has no process of that id and start time left, but for a zombie nobody reaps here.
	bool goneFromHost(const HostProcess &process)
	{
		const auto now = find(listHost(), process.id);
		return !now || now->started != process.started || now->arguments.empty();
	}

	LogCapture log;
};

} // namespace

// In the loadout's order, each program under its host id, which the sandbox's own /proc does not show, running the
// entry's file with its arguments; the same launch again starts nothing.
TEST_F(HostLaunchTest, ALoadoutsProgramsStartOnTheHostInTheirOrder)
{
	const std::string folder = scratch.folder("host programs");
	std::vector<ProgramEntry> entries;
	for (int i = 0; i < 10; i++)
		entries.push_back(
			entryFor(scratch.install("/usr/bin/sleep", folder, ownName("program " + std::to_string(i))),
				 std::to_string(300 + i)));

	// How long OBS's window waits, shown for the record.
	const auto took = [](std::chrono::steady_clock::time_point since) {
		return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
			.count();
	};
	Config::instance().loadouts = {{loadoutName, entries}};
	auto began = std::chrono::steady_clock::now();
	for (const EntryStatus &status : statuses())
		ASSERT_EQ(status.state, ProgramState::NotRunning);
	std::cout << "a look at the states of 10 entries returned after " << took(began) << " ms" << std::endl;
	// A second later, as the dock looks again.
	began = std::chrono::steady_clock::now();
	waitFor([&] { return took(began) > 1000; });
	began = std::chrono::steady_clock::now();
	for (const EntryStatus &status : statuses())
		ASSERT_EQ(status.state, ProgramState::NotRunning);
	std::cout << "a look at them a second later returned after " << took(began) << " ms" << std::endl;
	// Back on the event loop, the listing that look started done, so that the launch lists the host itself.
	began = std::chrono::steady_clock::now();
	waitFor([&] { return took(began) > 500; });
	began = std::chrono::steady_clock::now();
	const LaunchSummary asked = launchLoadoutSummarized(loadoutName);
	std::cout << "a launch of 10 programs on the host returned after " << took(began) << " ms" << std::endl;
	EXPECT_EQ(asked.waiting, 10) << "it did not ask the host first";
	const auto stall = longestStallUntil([this] { return !asksTheHost(); });
	std::cout << "the event loop then waited at most " << stall.count() << " ms at a time until all had started, "
		  << took(began) << " ms after the launch" << std::endl;
	QCoreApplication::processEvents();
	const std::optional<LaunchOutcome> outcome = launchOutcome(asked.launchId);
	ASSERT_TRUE(outcome);
	ASSERT_EQ(outcome->summary.started, 10);

	began = std::chrono::steady_clock::now();
	waitFor([&] { return took(began) > 1000; });
	began = std::chrono::steady_clock::now();
	const std::vector<EntryStatus> states = statuses();
	std::cout << "a look at them running, a second later, returned after " << took(began) << " ms" << std::endl;
	const HostListing listing = listHost();
	std::uint64_t previous = 0;
	for (size_t i = 0; i < entries.size(); i++) {
		SCOPED_TRACE(entries[i].executable);
		ASSERT_EQ(states[i].state, ProgramState::Running);
		const platform::ProcessId id = states[i].processId;
		EXPECT_FALSE(inSandboxProc(id));
		const auto process = find(listing, id);
		ASSERT_TRUE(process) << "not a host process";
		const std::string fullPath = entries[i].path + "/" + entries[i].executable;
		EXPECT_EQ(process->executable, fullPath);
		EXPECT_EQ(process->arguments, (std::vector<std::string>{fullPath, entries[i].arguments}));
		EXPECT_EQ(process->userId, getuid());
		EXPECT_GE(process->started, previous) << "started before the entry above it";
		previous = process->started;
	}

	EXPECT_EQ(launch(entries).alreadyRunning, 10u);
}

// A look at the states, which the dock and the settings window take every second, does not wait for the host: it
// answers from the listing taken a moment ago while the next is still being taken, and a later look shows what that
// one found.
TEST_F(HostLaunchTest, ALookAtTheStatesDoesNotWaitForTheHostsListing)
{
	const std::string bot = scratch.install("/usr/bin/sleep", scratch.folder("bin"), ownName("chat-bot"));
	Config::instance().loadouts = {{loadoutName, {entryFor(bot, "300")}}};
	ASSERT_EQ(statuses()[0].state, ProgramState::NotRunning);

	const std::string rig = scratch.folder("rig");
	ASSERT_NO_FATAL_FAILURE(installHeldOd(scratch, rig));
	const auto stranger = start({bot, "300"});
	ASSERT_NE(stranger->start.id, 0u);
	scratch.write(rig, "hold", "");

	const std::vector<EntryStatus> meanwhile = statuses();
	const bool listingWentOn = exists(rig + "/went-on");
	EXPECT_FALSE(listingWentOn) << "the look waited for the host's listing";
	// What the listing before the stranger's start found.
	EXPECT_EQ(meanwhile[0].state, ProgramState::NotRunning);
	EXPECT_TRUE(waitFor([&] { return exists(rig + "/waiting"); })) << "no listing was started";
	scratch.write(rig, "release", "");
	EXPECT_TRUE(waitFor([&] { return statuses()[0].state == ProgramState::RunningNotOurs; }));
	EXPECT_FALSE(stranger->exit.has_value());
}

// A look answers whether a row's file is there from what the host said a moment ago, and asks again in the background:
// a file removed shows as missing in a later look.
TEST_F(HostLaunchTest, AFileRemovedOnTheHostShowsAsMissingInALaterLook)
{
	const std::string bot = scratch.install("/usr/bin/sleep", scratch.folder("bin"), ownName("alert-bot"));
	Config::instance().loadouts = {{loadoutName, {entryFor(bot, "300")}}};
	ASSERT_EQ(statuses()[0].state, ProgramState::NotRunning);
	ASSERT_EQ(unlink(bot.c_str()), 0);
	EXPECT_TRUE(waitFor([&] { return statuses()[0].state == ProgramState::FileMissing; }));
}

// The program runs in the entry's folder with its arguments and the host session's environment (the helper's, which
// the rig marks), its output and errors in the entry's output log.
TEST_F(HostLaunchTest, AProgramRunsInItsFolderWithItsOutputInItsLog)
{
	keepOutputLogsIn(scratch.folder("logs"));
	const std::string folder = scratch.folder("a folder (with) spaces");
	const std::string script = scratch.write(
		folder, "talker",
		"#!/bin/sh\necho \"out $PWD|$*|${FP_HOST_MARK:+host}\"\necho \"err $#\" >&2\nexec sleep 300\n", 0755);
	const ProgramEntry entry = entryFor(script, "\"two words\" x");
	ASSERT_EQ(launch({entry}).started, 1u);
	const std::string output = outputLogPath(loadoutName, entry.path, entry.executable, entry.arguments);
	ASSERT_TRUE(waitFor([&] { return readFile(output).find("err") != std::string::npos; })) << readFile(output);
	EXPECT_EQ(readFile(output), "out " + folder + "|two words x|host\nerr 2\n");
}

// The host says whether a program is there: one that only the host has starts, one missing on the host fails as on a
// plain Linux, and its row says so, though the sandbox may have a file of that path.
TEST_F(HostLaunchTest, TheHostSaysWhetherAProgramIsThere)
{
	// The host's /tmp, which the sandbox does not see; the folder's name is the case's own, as the program's is.
	const std::string hostOnly = "/tmp/" + ownName("quickmuster-host-only");
	const std::string hostBot = hostOnly + "/" + ownName("host-bot");
	const auto copied = start({"/bin/sh", "-c", "mkdir -p \"${0%/*}\" && cp /usr/bin/sleep \"$0\"", hostBot});
	ASSERT_TRUE(waitFor([&] { return copied->exit.has_value(); }));
	ASSERT_EQ(*copied->exit, 0);
	ASSERT_NE(access(hostBot.c_str(), F_OK), 0) << "the sandbox sees the host's /tmp";
	// In a real Flatpak the sandbox's /usr is not the host's; here a file that only the sandbox has stands for it.
	ASSERT_EQ(access("/.flatpak-info", F_OK), 0);
	const std::vector<ProgramEntry> entries = {entryFor(hostBot, "300"),
						   entryFor(scratch.path + "/absent/" + ownName("stream-bot")),
						   entryFor("/.flatpak-info")};
	Config::instance().loadouts = {{loadoutName, entries}};
	const std::vector<EntryStatus> before = statuses();
	EXPECT_EQ(before[0].state, ProgramState::NotRunning);
	EXPECT_EQ(before[1].state, ProgramState::FileMissing);
	EXPECT_EQ(before[2].state, ProgramState::FileMissing);

	const LaunchSummary summary = launch(entries);
	EXPECT_EQ(summary.started, 1);
	EXPECT_EQ(summary.failed, 2);
	for (const auto &failure : summary.failures)
		EXPECT_EQ(failure.reason, "file not found") << failure.name;
	const auto process = find(listHost(), statuses()[0].processId);
	ASSERT_TRUE(process);
	EXPECT_EQ(process->executable, hostBot);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([] { return !programsBeingEnded(); }));
	start({"/bin/rm", "-rf", hostOnly});
}

// The running check asks the host: a program started there by someone else, with the entry's arguments, counts as
// running and is skipped, not taken as the plug-in's; with other arguments, or under another name, it does not.
TEST_F(HostLaunchTest, AProgramRunningOnTheHostIsSkipped)
{
	const std::string folder = scratch.folder("bin");
	const std::string bot = scratch.install("/usr/bin/sleep", folder, ownName("stream-bot"));
	const auto stranger = start({bot, "300"});
	ASSERT_NE(stranger->start.id, 0u);

	const LaunchSummary summary =
		launch({entryFor(bot, "300"), entryFor(bot, "301"),
			entryFor(scratch.install("/usr/bin/sleep", folder, ownName("other-bot")), "300")});
	EXPECT_EQ(summary.alreadyRunning, 1u);
	EXPECT_EQ(summary.started, 2u);
	const std::vector<EntryStatus> states = statuses();
	EXPECT_EQ(states[0].state, ProgramState::RunningNotOurs);
	EXPECT_EQ(states[1].state, ProgramState::Running);
	EXPECT_EQ(states[2].state, ProgramState::Running);
	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([] { return !programsBeingEnded(); }));
	EXPECT_FALSE(stranger->exit.has_value()) << "the stranger was ended";
}

// A script that leaves a child in its process group and one in a session of its own: the helper's signal reaches the
// group, the closer's walk of the host's tree the other.
TEST_F(HostLaunchTest, QuitAppsEndsWhatItStartedAndItsTreeOnTheHost)
{
	const std::string folder = scratch.folder("bin");
	const std::string children = scratch.path + "/children";
	const std::string script =
		scratch.write(folder, "launcher",
			      "#!/bin/sh\nsleep 301 &\ngroup=$!\nsetsid sleep 302 &\n"
			      "echo $group $! >\"" +
				      children + ".tmp\"\nmv \"" + children + ".tmp\" \"" + children + "\"\nwait\n",
			      0755);
	ASSERT_EQ(launch({entryFor(script)}).started, 1u);
	const platform::ProcessId leader = statuses()[0].processId;
	const std::string ids = waitForLine(children);
	ASSERT_FALSE(ids.empty());
	const platform::ProcessId inGroup = std::stoul(ids);
	const platform::ProcessId apart = std::stoul(ids.substr(ids.find(' ') + 1));

	HostListing listing;
	ASSERT_TRUE(waitFor([&] {
		listing = listHost();
		const auto process = find(listing, apart);
		return process && process->arguments == std::vector<std::string>{"sleep", "302"};
	}));
	std::vector<HostProcess> tree;
	for (const platform::ProcessId id : {leader, inGroup, apart}) {
		const auto process = find(listing, id);
		ASSERT_TRUE(process) << id;
		tree.push_back(*process);
	}
	EXPECT_EQ(tree[1].sessionId, leader);
	EXPECT_NE(tree[2].sessionId, leader) << "not in a session of its own";
	EXPECT_EQ(tree[2].parentId, leader);

	EXPECT_TRUE(closeLaunchedPrograms());
	for (const HostProcess &process : tree)
		EXPECT_TRUE(waitFor([&] { return goneFromHost(process); }))
			<< process.arguments.back() << " still runs";
}

// launched.json is the user's file: a record forged from what anyone can read of a host process (its id, start time,
// executable, the host's boot) is refused when the process is another user's, another than recorded, OBS itself or
// OBS's ancestor, and "Quit Apps" signals none of them.
TEST_F(HostLaunchTest, AForgedRecordNamingAHostProcessItDidNotStartIsNeverSignalled)
{
	const std::string bot = scratch.install("/usr/bin/sleep", scratch.folder("bin"), ownName("forged-bot"));
	const auto mine = start({bot, "300"});
	const auto others = start(
		{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/sleep", "300"});
	ASSERT_NE(mine->start.id, 0u);
	ASSERT_NE(others->start.id, 0u);
	HostListing listing;
	ASSERT_TRUE(waitFor([&] {
		listing = listHost();
		const auto other = find(listing, others->start.id);
		return other && other->executable == "/usr/bin/sleep";
	}));
	const HostProcess minesNow = *find(listing, mine->start.id);
	const HostProcess othersNow = *find(listing, others->start.id);
	const platform::ProcessId obs = platform::ownProcessId();
	const auto obsNow = find(listing, obs);
	ASSERT_TRUE(obsNow) << "OBS is not found on the host";
	ASSERT_FALSE(inSandboxProc(obs)) << "OBS's id is the sandbox's";
	const auto parent = find(listing, obsNow->parentId);
	ASSERT_TRUE(parent);
	EXPECT_EQ(platform::bootId(), listing.bootId);

	struct Case {
		const char *what;
		HostProcess process;
		std::uint64_t started;
		std::string executable;
		const char *reason;
	} cases[] = {
		{"another start time", minesNow, minesNow.started + 1, minesNow.executable,
		 "it started at another time than recorded"},
		{"another executable", minesNow, minesNow.started, "/usr/bin/sleep",
		 "it runs another executable than recorded"},
		{"another user's", othersNow, othersNow.started, othersNow.executable, "it belongs to another user"},
		{"OBS", *obsNow, obsNow->started, obsNow->executable, "it is OBS itself"},
		{"OBS's parent", *parent, parent->started, parent->executable, "it is an ancestor of OBS"},
	};
	std::vector<LaunchedRecord> records;
	for (const Case &each : cases) {
		LaunchedRecord record;
		record.loadout = loadoutName;
		record.path = bot.substr(0, bot.rfind('/'));
		record.executable = bot.substr(bot.rfind('/') + 1);
		record.executablePath = each.executable;
		record.processId = each.process.id;
		record.started = each.started;
		record.bootId = listing.bootId;
		record.obsProcessId = 999999;
		record.obsStarted = 1;
		records.push_back(record);
	}
	ASSERT_TRUE(writeLaunchedFile(file(), records));
	Config::instance().loadouts = {{loadoutName, {entryFor(bot, "300")}}};

	load();
	const std::vector<std::string> lines = log.texts();
	for (const Case &each : cases) {
		const std::string refused = "Not taking back process " + std::to_string(each.process.id) +
					    " from launched.json: " + each.reason;
		EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end()) << each.what;
	}
	EXPECT_EQ(programsToClose(), 0u);
	closeLaunchedPrograms();
	EXPECT_TRUE(waitFor([] { return !programsBeingEnded(); }));
	const HostListing after = listHost();
	for (const Case &each : cases) {
		const auto still = find(after, each.process.id);
		EXPECT_TRUE(still && still->started == each.process.started) << each.what << " was ended";
	}
	EXPECT_FALSE(mine->exit.has_value());
	EXPECT_FALSE(others->exit.has_value());
}

// After a restart the records name host processes of the host's boot; take-back finds them on the host, sees the end
// of one that another ends, and "Quit Apps" ends the other, which this run's helper connection never started.
TEST_F(HostLaunchTest, TakeBackAfterARestartFindsTheHostProgramsAndEndsThem)
{
	const std::string folder = scratch.folder("bin");
	const std::vector<ProgramEntry> entries = {
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("kept-bot")), "300"),
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("ended-bot")), "300")};
	load();
	ASSERT_EQ(launch(entries).started, 2u);
	const std::vector<EntryStatus> before = statuses();
	const HostListing listing = listHost();
	std::vector<HostProcess> programs;
	for (const EntryStatus &status : before) {
		const auto process = find(listing, status.processId);
		ASSERT_TRUE(process);
		programs.push_back(*process);
	}
	unload();

	const auto records = readLaunchedFile(file());
	ASSERT_TRUE(records);
	ASSERT_EQ(records->size(), 2u);
	for (const LaunchedRecord &record : *records) {
		EXPECT_EQ(record.bootId, listing.bootId);
		EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [&record](const HostProcess &process) {
			return process.id == record.processId && process.started == record.started &&
			       process.executable == record.executablePath;
		})) << record.processId;
	}

	load();
	std::vector<EntryStatus> after = statuses();
	ASSERT_EQ(after[0].state, ProgramState::Running);
	ASSERT_EQ(after[1].state, ProgramState::Running);
	EXPECT_EQ(after[0].processId, programs[0].id);
	EXPECT_EQ(after[1].processId, programs[1].id);

	const auto ended =
		signalChecked(platform::Request::force,
			      {{programs[1].id, programs[1].userId, programs[1].started, programs[1].executable}});
	ASSERT_EQ(ended.size(), 1u);
	ASSERT_EQ(ended[0].verdict, SignalVerdict::signalled);
	EXPECT_TRUE(waitFor([&] { return statuses()[1].state != ProgramState::Running; }))
		<< "the end of a program taken back was not seen";
	// Looked at for a few seconds more, the other still runs.
	runEventLoopFor(std::chrono::seconds(3));
	EXPECT_EQ(statuses()[0].state, ProgramState::Running) << "a program that runs was taken for ended";

	EXPECT_TRUE(closeLaunchedPrograms());
	EXPECT_TRUE(waitFor([&] { return goneFromHost(programs[0]); }));
	EXPECT_TRUE(waitFor([] { return !programsBeingEnded(); }));
}

// Programs taken back after a restart are looked at every second by a listing of the host that the event loop begins
// and never waits for: while that listing is held the loop runs on, and once a complete one comes the end of one
// program is seen and the other is still running. A listing cut short shows nothing ended; the next one does.
TEST_F(HostLaunchTest, TakenBackProgramsAreLookedAtWithoutWaitingForTheHostsListing)
{
	const struct Case {
		const char *what;
		bool listingFails;
	} cases[] = {{"the held listing comes whole", false}, {"the held listing is cut short", true}};
	// As many as a desktop session has, for the stall shown.
	size_t hostProcesses = listHost(false).processes.size();
	for (; hostProcesses < 300; hostProcesses++)
		ASSERT_NE(start({"/usr/bin/sleep", "300"})->start.id, 0u);
	for (const Case &each : cases) {
		SCOPED_TRACE(each.what);
		const std::string which = each.listingFails ? " cut" : " whole";
		const std::string folder = scratch.folder("bin" + which);
		const std::vector<ProgramEntry> entries = {
			entryFor(scratch.install("/usr/bin/sleep", folder, ownName("kept-bot")), "300"),
			entryFor(scratch.install("/usr/bin/sleep", folder, ownName("ended-bot")), "300")};
		load();
		ASSERT_EQ(launch(entries).started, 2u);
		const std::vector<EntryStatus> before = statuses();
		unload();
		load();
		const auto ended = find(listHost(), before[1].processId);
		ASSERT_TRUE(ended);
		ASSERT_EQ(statuses()[1].state, ProgramState::Running);
		// Past the time a program taken back settles in, whose looks at its executable are the registry's own.
		runEventLoopFor(std::chrono::milliseconds(2500));
		std::cout << "with " << hostProcesses << " host processes, the event loop waited at most "
			  << longestStall(std::chrono::milliseconds(2500)).count()
			  << " ms at a time while programs taken back were looked at" << std::endl;

		// The next listing is held at its first process, before it reads the others.
		const std::string rig = scratch.folder("rig" + which);
		ASSERT_NO_FATAL_FAILURE(installHeldOd(scratch, rig));
		if (each.listingFails)
			scratch.write(rig, "fail", "");
		scratch.write(rig, "hold", "");
		ASSERT_TRUE(waitFor([&] { return exists(rig + "/waiting"); })) << "no listing was begun";
		EXPECT_FALSE(exists(rig + "/went-on")) << "the event loop waited for the held listing";
		// Its answer comes on the event loop.
		const auto signalled = signalChecked(platform::Request::force,
						     {{ended->id, ended->userId, ended->started, ended->executable}});
		ASSERT_EQ(signalled.size(), 1u);
		EXPECT_EQ(signalled[0].verdict, SignalVerdict::signalled);
		EXPECT_FALSE(exists(rig + "/went-on")) << "the event loop waited for the held listing";
		scratch.write(rig, "release", "");
		EXPECT_TRUE(waitFor([&] { return exists(rig + "/went-on"); }));
		EXPECT_TRUE(waitFor([&] { return statuses()[1].state != ProgramState::Running; }))
			<< "the end of a program taken back was not seen";
		EXPECT_EQ(statuses()[0].state, ProgramState::Running) << "a program that runs was taken for ended";

		EXPECT_TRUE(closeLaunchedPrograms());
		EXPECT_TRUE(waitFor([] { return !programsBeingEnded(); }));
		unload();
	}
}

// The end of a program is recorded without waiting for the host's listing of its processes: launched.json is written
// again once the listing asked for on the event loop has come.
TEST_F(HostLaunchTest, AnEndIsRecordedWithoutWaitingForTheHostsListing)
{
	const std::string folder = scratch.folder("bin");
	const std::vector<ProgramEntry> entries = {
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("kept-bot")), "300"),
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("ended-bot")), "300")};
	load();
	ASSERT_NO_FATAL_FAILURE(launchAndSettle(entries));
	// Each write puts a new file in its place.
	const auto written = [this] {
		struct stat status {};
		return stat(file().toStdString().c_str(), &status) == 0 ? status.st_ino : 0;
	};
	const auto before = written();
	ASSERT_NE(before, 0u);
	const auto process = find(listHost(), statuses()[1].processId);
	ASSERT_TRUE(process);

	const std::string rig = holdNextListing();
	const auto signalled = signalChecked(platform::Request::force,
					     {{process->id, process->userId, process->started, process->executable}});
	ASSERT_EQ(signalled.size(), 1u);
	ASSERT_TRUE(waitFor([&] { return exists(rig + "/waiting"); })) << "no listing was begun";
	EXPECT_FALSE(exists(rig + "/went-on")) << "the event loop waited for the held listing";
	EXPECT_EQ(written(), before) << "written before the listing came";
	scratch.write(rig, "release", "");
	EXPECT_TRUE(waitFor([&] { return written() != before; })) << "the end was never recorded";
	EXPECT_EQ(statuses()[0].state, ProgramState::Running);
	unload();
}

// A supervised launcher that leaves its program in its session is watched until the session ends, without waiting for
// the host's listings; then it is restarted.
TEST_F(HostLaunchTest, ALaunchersSessionIsWatchedWithoutWaitingForTheHostsListing)
{
	const std::string folder = scratch.folder("bin");
	const std::string launcher = scratch.write(
		folder, "overlay-launcher", "#!/bin/sh\n/usr/bin/sleep 300 &\necho $! >>\"$0.children\"\n", 0755);
	ProgramEntry entry = entryFor(launcher);
	entry.restart = "always";
	ASSERT_NO_FATAL_FAILURE(launchAndSettle({entry}));
	const std::string children = launcher + ".children";
	const platform::ProcessId child = std::stoul(waitForLine(children));
	const auto process = find(listHost(), child);
	ASSERT_TRUE(process);

	const std::string rig = holdNextListing();
	ASSERT_TRUE(waitFor([&] { return exists(rig + "/waiting"); })) << "the session is not looked at";
	EXPECT_FALSE(exists(rig + "/went-on")) << "the event loop waited for the held listing";
	scratch.write(rig, "release", "");
	// Past the listing and the first restart's wait.
	runEventLoopFor(std::chrono::milliseconds(2500));
	EXPECT_EQ(readFile(children), std::to_string(child) + "\n") << "restarted while its session lived";

	const auto signalled = signalChecked(platform::Request::force,
					     {{process->id, process->userId, process->started, process->executable}});
	ASSERT_EQ(signalled.size(), 1u);
	EXPECT_TRUE(waitFor([&] {
		const std::string started = readFile(children);
		return std::count(started.begin(), started.end(), '\n') == 2;
	})) << "not restarted once its session ended";
}

// While launched.json is kept, a look at the rows asks about the programs Quickmuster holds; a look a moment after
// the last answers from it and asks again in the background, never waiting for the host.
TEST_F(HostLaunchTest, ALookAtHeldProgramsDoesNotWaitForTheHost)
{
	const std::string folder = scratch.folder("bin");
	const std::vector<ProgramEntry> entries = {
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("chat-bot")), "300"),
		entryFor(scratch.install("/usr/bin/sleep", folder, ownName("tts-bot")), "300")};
	load();
	ASSERT_NO_FATAL_FAILURE(launchAndSettle(entries));
	// The look the next one answers from, right before it: however busy the machine, what this one asked is recent.
	ASSERT_EQ(statuses()[0].state, ProgramState::Running);
	const std::string rig = holdNextListing();
	const std::vector<EntryStatus> meanwhile = statuses();
	EXPECT_FALSE(exists(rig + "/went-on")) << "the look waited for the host";
	EXPECT_EQ(meanwhile[0].state, ProgramState::Running);
	EXPECT_EQ(meanwhile[1].state, ProgramState::Running);
	EXPECT_TRUE(waitFor([&] { return exists(rig + "/waiting"); })) << "nothing was asked again";
	scratch.write(rig, "release", "");
	unload();
}

// A listing under way when a launch asks may show programs that "Quit Apps" has ended since: the answer is a listing
// begun after the question.
TEST_F(HostLaunchTest, WhatIsAskedAheadComesFromAListingBegunAfterTheQuestion)
{
	namespace pass = platform::flatpak::pass;
	pass::listInBackground();
	const std::uint64_t underWay = pass::listingsBegun();
	bool answered = false;
	pass::askAhead({}, [&answered] { answered = true; });
	ASSERT_TRUE(waitFor([&answered] { return answered; }));
	EXPECT_GT(pass::listingsBegun(), underWay) << "answered from the listing begun before the question";
}
