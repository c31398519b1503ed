// The host's processes as the listing reads them and the checked signalling ends them, through the helper from
// inside the sandbox.
#include "host-fixture.hpp"

#include <unistd.h>

using namespace platform::flatpak;

using HostProcessesTest = HostFixture;

namespace {

// Starts a copy of tail under the path; with -F on a file that does not exist it runs until ended, whatever its
// other arguments are. It writes its id and its start time (stat's 22nd field) first, as the shell it replaces.
std::vector<std::string> tailCommand(const std::string &program, const std::string &seen,
				     const std::vector<std::string> &arguments)
{
	std::vector<std::string> argv = {
		"/bin/sh",
		"-c",
		"printf '%s %s\\n' $$ \"$(sed 's/.*) //' /proc/$$/stat | cut -d ' ' -f 20)\" >\"$0.tmp\" && "
		"mv \"$0.tmp\" \"$0\" && exec \"$@\"",
		seen,
		program,
		"-F",
		"-s",
		"60",
		"absent"};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	return argv;
}

} // namespace

TEST_F(HostProcessesTest, ListingReadsHostileNamesAndArguments)
{
	// The kernel's short name of it holds ") (" and a newline, which a parser of stat that stops at the first
	// parenthesis reads wrong.
	const std::string program = scratch.install("/usr/bin/tail", scratch.folder("odd folder"), "t) (a\nil x");
	const std::vector<std::string> arguments = {"two words", "line\nbreak", "(paren) )", "", "%s \\n $x"};
	const auto started = start(tailCommand(program, scratch.path + "/seen", arguments));
	const std::string seen = waitForLine(scratch.path + "/seen");
	ASSERT_FALSE(seen.empty());
	const platform::ProcessId id = std::stoul(seen);
	EXPECT_EQ(id, started->start.id);
	const std::uint64_t startTime = std::stoull(seen.substr(seen.find(' ') + 1));

	const auto process = find(listHost(), id);
	ASSERT_TRUE(process);
	EXPECT_EQ(process->executable, program);
	std::vector<std::string> expected = {program, "-F", "-s", "60", "absent"};
	expected.insert(expected.end(), arguments.begin(), arguments.end());
	EXPECT_EQ(process->arguments, expected);
	EXPECT_EQ(process->started, startTime);
	EXPECT_EQ(process->userId, getuid());
	// The helper starts each command as the leader of a session of its own.
	EXPECT_EQ(process->sessionId, id);

	// Without executables, the same but for the executable.
	const auto named = find(listHost(false), id);
	ASSERT_TRUE(named);
	EXPECT_EQ(named->executable, "");
	EXPECT_EQ(named->arguments, expected);
	EXPECT_EQ(named->started, startTime);
	EXPECT_EQ(named->sessionId, id);
}

TEST_F(HostProcessesTest, CheckedSignalEndsOnlyTheRecordedProcess)
{
	const std::string program = scratch.install("/usr/bin/tail", scratch.folder("bin"), "stream-bot");
	const auto recorded = start(tailCommand(program, scratch.path + "/recorded", {}));
	const auto stranger = start(tailCommand(program, scratch.path + "/stranger", {}));
	const auto ended = start({"/bin/sh", "-c", "exit 0"});
	// A child that ends after its parent has become a program that never reaps it: its id, user and start time can
	// be read, its executable not.
	start({"/bin/sh", "-c", "(sleep 1) & echo $! >\"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec sleep 300",
	       scratch.path + "/zombie"});
	const std::string zombieLine = waitForLine(scratch.path + "/zombie");
	ASSERT_FALSE(zombieLine.empty());
	const platform::ProcessId zombieId = std::stoul(zombieLine);
	ASSERT_FALSE(waitForLine(scratch.path + "/recorded").empty());
	ASSERT_FALSE(waitForLine(scratch.path + "/stranger").empty());
	ASSERT_TRUE(waitFor([&] { return ended->exit.has_value(); }));

	HostListing listing;
	ASSERT_TRUE(waitFor([&] {
		listing = listHost();
		const auto child = find(listing, zombieId);
		return child && child->executable.empty();
	})) << "the child did not end";
	const auto mine = find(listing, recorded->start.id);
	const auto other = find(listing, stranger->start.id);
	ASSERT_TRUE(mine);
	ASSERT_TRUE(other);
	const auto zombie = find(listing, zombieId);
	ASSERT_EQ(mine->executable, other->executable) << "two processes of one name";
	const HostIdentity strangerIs = {other->id, other->userId, other->started, other->executable};

	struct Case {
		const char *what;
		HostIdentity target;
		SignalVerdict verdict;
	};
	const Case cases[] = {
		{"the id given to a new process",
		 {other->id, other->userId, other->started + 1, program},
		 SignalVerdict::otherStart},
		{"another user's", {other->id, other->userId + 1, other->started, program}, SignalVerdict::otherUser},
		{"another executable",
		 {other->id, other->userId, other->started, "/usr/bin/tail"},
		 SignalVerdict::otherExecutable},
		{"an executable that cannot be read",
		 {zombie->id, zombie->userId, zombie->started, ""},
		 SignalVerdict::otherExecutable},
		{"ended", {ended->start.id, other->userId, other->started, program}, SignalVerdict::gone},
		{"the recorded one",
		 {mine->id, mine->userId, mine->started, mine->executable},
		 SignalVerdict::signalled},
	};
	std::vector<HostIdentity> targets;
	for (const Case &each : cases)
		targets.push_back(each.target);
	const auto outcomes = signalChecked(platform::Request::ask, targets);
	ASSERT_EQ(outcomes.size(), std::size(cases));
	for (size_t at = 0; at < outcomes.size(); ++at)
		EXPECT_EQ(outcomes[at].verdict, cases[at].verdict) << cases[at].what;

	ASSERT_TRUE(waitFor([&] { return recorded->exit.has_value(); })) << "the recorded process did not end";
	EXPECT_EQ(*recorded->exit, 128 + SIGTERM);
	// The stranger of the same name never got a signal: still running, the same process.
	EXPECT_FALSE(stranger->exit.has_value());
	const auto still = find(listHost(), strangerIs.id);
	ASSERT_TRUE(still);
	EXPECT_EQ(still->started, strangerIs.started);
	EXPECT_EQ(still->executable, strangerIs.executable);
}
