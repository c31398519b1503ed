// The host commands' parsers over the real script's output, run here on this machine's /proc as the helper runs it
// on the host's, and over hostile and damaged outputs: only exactly what the scripts write is believed. And the
// backend's choice outside a sandbox.
#include "launch/platform/flatpak/backend-choice.hpp"
#include "launch/platform/flatpak/checked-signal.hpp"
#include "launch/platform/flatpak/chosen-path.hpp"
#include "launch/platform/flatpak/host-file-kinds.hpp"
#include "launch/platform/flatpak/host-listing.hpp"

#include "proc-stat.hpp"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

using namespace platform::flatpak;

namespace {

// Starts argv[0] directly, with no shell to split or expand the arguments, and waits up to 30 s. A
// timeout or a non-zero exit is recorded with EXPECT, so the caller still gets the output there
// was and goes on to check it.
std::string runHere(const std::vector<std::string> &argv)
{
	QStringList arguments;
	for (size_t at = 1; at < argv.size(); ++at)
		arguments << QString::fromStdString(argv[at]);
	QProcess process;
	process.start(QString::fromStdString(argv[0]), arguments);
	EXPECT_TRUE(process.waitForFinished(30000));
	EXPECT_EQ(process.exitCode(), 0);
	return process.readAllStandardOutput().toStdString();
}

// Reads up to the end of the stream instead of asking for a size, since files under /proc report a
// size of zero. A file that cannot be opened gives an empty string.
std::string fileText(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::uint64_t ownStartTime()
{
	std::string stat = fileText("/proc/self/stat");
	// The name in parentheses may itself hold spaces and parentheses, so the split starts after
	// the last one. Skipping ") " puts the stream at field 3, and the 20 reads from 3 to 22 leave
	// the start time in field.
	std::istringstream fields(stat.substr(stat.rfind(')') + 2));
	std::string field;
	for (int number = 3; number <= 22; ++number)
		fields >> field;
	return std::stoull(field);
}

// One process whose executable holds a newline and whose arguments hold newlines, parentheses and an empty one.
const std::string sample = "boot 0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n"
			   "process 42 1 42 1000 12345\n"
			   "exe 14 /usr/bin/a\nb c\n"
			   "cmdline\n"
			   " 61 00 62 0a 29 28 00 00\n"
			   " 63\n"
			   ".\n"
			   "end 1\n";

} // namespace

// Uses the test process itself as the known entry: what the parser gives for it must equal what
// the system calls and /proc/self tell directly.
TEST(HostListingParser, ReadsTheListingOfThisMachine)
{
	const std::string output = runHere(hostListingCommand());
	const auto listing = parseHostListing(output);
	ASSERT_TRUE(listing) << output.substr(0, 2000);
	// The kernel's file ends in a newline, which the parsed id does not hold.
	EXPECT_EQ(listing->bootId + "\n", fileText("/proc/sys/kernel/random/boot_id"));

	// Points into the listing's own vector, so the listing must stay unchanged while self is in
	// use.
	const HostProcess *self = nullptr;
	for (const HostProcess &process : listing->processes)
		if (process.id == static_cast<platform::ProcessId>(getpid()))
			self = &process;
	ASSERT_NE(self, nullptr);
	EXPECT_EQ(self->parentId, static_cast<platform::ProcessId>(getppid()));
	EXPECT_EQ(self->sessionId, static_cast<platform::ProcessId>(getsid(0)));
	EXPECT_EQ(self->userId, getuid());
	EXPECT_EQ(self->started, ownStartTime());
	char exe[4096];
	// readlink writes no terminating null, so the string below is built from the returned length.
	const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
	ASSERT_GT(length, 0);
	EXPECT_EQ(self->executable, std::string(exe, static_cast<size_t>(length)));
	// The kernel's file holds a null after each argument, so putting one back after each must
	// rebuild it byte for byte; a lost, merged or invented argument would show.
	std::string cmdline;
	for (const std::string &argument : self->arguments)
		cmdline += argument + '\0';
	EXPECT_EQ(cmdline, fileText("/proc/self/cmdline"));
	// Process 1 is there whoever runs the tests, so finding it shows that the listing reaches
	// beyond the test's own process.
	bool init = false;
	for (const HostProcess &process : listing->processes)
		init = init || process.id == 1;
	EXPECT_TRUE(init);
}

TEST(HostListingParser, ReadsHostileNamesAndArguments)
{
	const auto listing = parseHostListing(sample);
	ASSERT_TRUE(listing);
	ASSERT_EQ(listing->processes.size(), 1u);
	const HostProcess &process = listing->processes[0];
	EXPECT_EQ(process.id, 42u);
	EXPECT_EQ(process.parentId, 1u);
	EXPECT_EQ(process.sessionId, 42u);
	EXPECT_EQ(process.userId, 1000u);
	EXPECT_EQ(process.started, 12345u);
	EXPECT_EQ(process.executable, "/usr/bin/a\nb c");
	// The bytes split at each 00: 61 gives "a", 62 0a 29 28 gives "b\n)(", the 00 right after that
	// gives the empty argument, and 63 on the next line gives "c", which counts although no 00
	// ends it.
	EXPECT_EQ(process.arguments, (std::vector<std::string>{"a", "b\n)(", "", "c"}));
}

TEST(HostListingParser, RefusesEveryCutShortListing)
{
	const std::string output = runHere(hostListingCommand());
	// The whole output has to parse first, or the refusals below would prove nothing about the
	// cuts. The loop stops one byte short of the full size, so losing just the last newline must
	// be refused too.
	ASSERT_TRUE(parseHostListing(output));
	// Every cut in the first and last few records, every 101st byte between.
	for (size_t length = 0; length < output.size();
	     length += (length < 3000 || output.size() - length < 3000) ? 1 : 101)
		EXPECT_FALSE(parseHostListing(std::string_view(output).substr(0, length))) << "cut at " << length;
	// The sample is short enough to cut at each byte, which also cuts inside the executable's name
	// and inside a hex pair.
	for (size_t length = 0; length < sample.size(); ++length)
		EXPECT_FALSE(parseHostListing(std::string_view(sample).substr(0, length))) << "cut at " << length;
}

TEST(HostListingParser, RefusesDamagedListings)
{
	struct Damage {
		const char *what;
		std::string from;
		std::string to;
	};
	// Each case replaces the first match of from in the sample. The large numbers are chosen to
	// wrap: 4294967338 is 2^32 + 42, which cut to 32 bits would be the valid id 42, and
	// 18446744073709551616 is 2^64, which would become 0. The name is 14 bytes with its newline,
	// so a length of 13 leaves "c" where the line should end, and 15 takes in the line's own
	// newline.
	const Damage damages[] = {
		{"signed id", "process 42 ", "process -42 "},
		{"plus sign", "process 42 ", "process +42 "},
		{"leading zero", "process 42 ", "process 042 "},
		{"id zero", "process 42 ", "process 0 "},
		{"id beyond 32 bits", "process 42 ", "process 4294967338 "},
		{"start time beyond 64 bits", " 12345\n", " 18446744073709551616\n"},
		{"field missing", "process 42 1 42 1000 12345\n", "process 42 1 42 12345\n"},
		{"field extra", "process 42 1 42 1000 12345\n", "process 42 1 42 1000 12345 7\n"},
		{"tab for space", "process 42 1", "process 42\t1"},
		{"executable longer than told", "exe 14 ", "exe 13 "},
		{"executable shorter than told", "exe 14 ", "exe 15 "},
		{"length beyond the output", "exe 14 ", "exe 999 "},
		{"capital hex", " 61 00 62 0a", " 61 00 62 0A"},
		{"half a byte", " 63\n", " 6\n"},
		{"hex without its space", " 63\n", "63\n"},
		{"hex after another separator", " 63\n", "-63\n"},
		{"a name in the hex", " 63\n", " 63 ) 99\n"},
		{"record end missing", ".\nend", "end"},
		{"count too high", "end 1\n", "end 2\n"},
		{"count too low", "end 1\n", "end 0\n"},
		{"something after the end", "end 1\n", "end 1\nprocess 43 1 43 1000 1\n"},
		{"no boot id", "boot 0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n", ""},
		{"boot id of other characters", "boot 0b1c", "boot x$1c"},
		{"a record before the boot id", "boot 0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n",
		 "process 41 1 41 1000 1\nexe 0 \ncmdline\n.\nboot 0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0\n"},
		{"carriage return", "end 1\n", "end 1\r\n"},
	};
	// Shows that the undamaged sample is accepted, so that each refusal below comes from its
	// damage.
	ASSERT_TRUE(parseHostListing(sample));
	for (const Damage &damage : damages) {
		std::string damaged = sample;
		const size_t at = damaged.find(damage.from);
		// If the sample is edited and a case's text is no longer in it, this stops the test, where
		// otherwise nothing would have been damaged.
		ASSERT_NE(at, std::string::npos) << damage.what;
		damaged.replace(at, damage.from.size(), damage.to);
		EXPECT_FALSE(parseHostListing(damaged)) << damage.what;
	}
}

TEST(CheckedSignalParser, ReadsOneVerdictPerTargetInOrder)
{
	// The targets differ in their id alone, so an outcome given to the wrong target shows in the
	// id check below.
	const std::vector<HostIdentity> targets = {
		{10, 1000, 5, "/a"}, {11, 1000, 5, "/a"}, {12, 1000, 5, "/a"},
		{13, 1000, 5, "/a"}, {14, 1000, 5, "/a"}, {15, 1000, 5, "/a"},
	};
	const auto outcomes =
		parseCheckedSignal("signalled 10\ngone 11\nuser 12\nstart 13\nexecutable 14\nfailed 15\n", targets);
	ASSERT_TRUE(outcomes);
	const SignalVerdict expected[] = {SignalVerdict::signalled,       SignalVerdict::gone,
					  SignalVerdict::otherUser,       SignalVerdict::otherStart,
					  SignalVerdict::otherExecutable, SignalVerdict::failed};
	// Must hold before the loop, which uses the outcomes' size to index both targets and expected.
	ASSERT_EQ(outcomes->size(), 6u);
	for (size_t at = 0; at < outcomes->size(); ++at) {
		EXPECT_EQ((*outcomes)[at].id, targets[at].id);
		EXPECT_EQ((*outcomes)[at].verdict, expected[at]) << at;
	}
}

TEST(CheckedSignalParser, RefusesAnythingElse)
{
	const std::vector<HostIdentity> targets = {{10, 1000, 5, "/a"}, {11, 1000, 5, "/a"}};
	// In order: nothing, a target missing, no last newline, targets swapped, one too many, an
	// unknown word, two spaces, a leading zero, no space and an empty line.
	const char *const outputs[] = {
		"",
		"signalled 10\n",
		"signalled 10\nsignalled 11",
		"signalled 11\nsignalled 10\n",
		"signalled 10\nsignalled 11\nsignalled 12\n",
		"signalled 10\nkilled 11\n",
		"signalled 10\nsignalled  11\n",
		"signalled 10\nsignalled 011\n",
		"signalled 10\nsignalled11\n",
		"signalled 10\n\nsignalled 11\n",
	};
	ASSERT_TRUE(parseCheckedSignal("signalled 10\nsignalled 11\n", targets));
	for (const char *output : outputs)
		EXPECT_FALSE(parseCheckedSignal(output, targets)) << output;
}

// The real command over real paths, spaces and a newline in a name among them, each kind in the paths' order.
TEST(FileKindsParser, ReadsTheKindOfEachPathOnThisMachine)
{
	// mkdtemp writes the made name over the X's, so this has to be an array of its own and not a
	// pointer to a literal.
	char folder[] = "/tmp/quickmuster-kinds-XXXXXX";
	ASSERT_TRUE(mkdtemp(folder));
	const std::string odd = std::string(folder) + "/a name\nwith a newline";
	// The temporary stream closes at the end of this statement, so the file is complete before the
	// command looks at it. It is created without execute permission, which is why it is expected
	// as a file and not a program.
	std::ofstream(odd) << "text";
	const std::vector<std::string> paths = {"/usr/bin/sleep", odd, folder, std::string(folder) + "/absent", ""};
	const auto kinds = parseFileKinds(runHere(fileKindsCommand(paths)), paths.size());
	// Cleaned up before the assertions, since a failed ASSERT returns at once and would leave the
	// folder behind. The file goes first because rmdir removes just empty folders.
	unlink(odd.c_str());
	rmdir(folder);
	ASSERT_TRUE(kinds);
	EXPECT_EQ(*kinds, (std::vector<FileKind>{FileKind::program, FileKind::file, FileKind::file, FileKind::none,
						 FileKind::none}));
}

TEST(FileKindsParser, RefusesAnythingElse)
{
	// With two kinds expected, one or three are refused, as are a missing last newline, an unknown
	// word, an empty line and a trailing space.
	const char *const outputs[] = {
		"",
		"program\n",
		"program\nfile",
		"program\nfile\nnone\n",
		"program\nfolder\n",
		"program\n\nfile\n",
		"program \nfile\n",
	};
	ASSERT_TRUE(parseFileKinds("program\nfile\n", 2));
	for (const char *output : outputs)
		EXPECT_FALSE(parseFileKinds(output, 2)) << output;
}

// The host's operating system and configuration, which Flatpak shows under /run/host, lose the prefix; a granted
// folder is the same on both sides; what only the document portal lends, and anything else under /run/host, has no
// host path this can tell.
TEST(HostPathOf, MapsWhatTheSandboxSeesOfTheHost)
{
	// Near misses stand beside the real prefixes: /run/hostile and /run/host/usrlocal show that a
	// prefix has to end at a folder's boundary, and /run/user/1000/docs that the portal's folder
	// has to match by its whole name.
	const struct {
		const char *sandbox;
		std::optional<std::string> host;
	} cases[] = {
		{"/run/host/usr/bin/chat-bot", "/usr/bin/chat-bot"},
		{"/run/host/usr/local/bin/alert bot", "/usr/local/bin/alert bot"},
		{"/run/host/bin/bot", "/bin/bot"},
		{"/run/host/sbin/bot", "/sbin/bot"},
		{"/run/host/lib/bot/run", "/lib/bot/run"},
		{"/run/host/lib32/bot", "/lib32/bot"},
		{"/run/host/lib64/bot", "/lib64/bot"},
		{"/run/host/etc/bot/start", "/etc/bot/start"},
		{"/run/host/usr", "/usr"},
		{"/home/streamer/bots/chat-bot", "/home/streamer/bots/chat-bot"},
		{"/opt/bot/bot", "/opt/bot/bot"},
		{"/media/disk/bot", "/media/disk/bot"},
		{"/run/media/streamer/disk/bot", "/run/media/streamer/disk/bot"},
		{"/run/hostile/usr/bin/bot", "/run/hostile/usr/bin/bot"},
		{"/run/user/1000/docs/bot", "/run/user/1000/docs/bot"},
		{"/run/user/1001/doc/4a5b6c7d/bot", "/run/user/1001/doc/4a5b6c7d/bot"},
		{"/run/user/1000/doc/4a5b6c7d/bot", std::nullopt},
		{"/run/user/1000/doc/by-app/com.obsproject.Studio/4a5b6c7d/bot", std::nullopt},
		{"/run/user/1000/doc", std::nullopt},
		{"/run/host/usrlocal/bot", std::nullopt},
		{"/run/host/fonts/bot", std::nullopt},
		{"/run/host/share/icons/bot", std::nullopt},
		{"/run/host", std::nullopt},
	};
	// The user id is passed as a fixed 1000, so the result does not depend on who runs the tests.
	// It makes /run/user/1000/doc the portal's folder, while the same folder under 1001 comes back
	// unchanged.
	for (const auto &each : cases)
		EXPECT_EQ(hostPathOf(each.sandbox, 1000), each.host) << each.sandbox;
}

// Outside a sandbox (this machine has no /.flatpak-info) nothing changes: the local backend.
TEST(BackendChoice, LocalOutsideASandbox)
{
	// Checks the precondition first, so that a run inside a sandbox fails with its reason and not
	// with a puzzling backend.
	ASSERT_NE(access("/.flatpak-info", F_OK), 0) << "this machine is itself a Flatpak sandbox";
	EXPECT_EQ(chooseBackend(), Backend::local);
}
