/*
 * Checks how records of launched programs are written to and read from launched.json, and how a
 * later run takes those programs back. The LaunchedFile tests use real files in a temporary
 * folder. The TakeBack tests swap the file for the list `stored` and the system for a scripted
 * process table. There, load() connects the registry to the list and takes back what the table
 * confirms; launching, closing programs and closing the registry then change the list. A next run
 * is played by closeRegistry, openRegistry and load, in that order.
 */
#include "config/config.hpp"
#include "config/launched-file.hpp"
#include "fake-platform-fixture.hpp"
#include "launch/launch.hpp"
#include "launch/launched-state.hpp"
#include "launch/process-closer.hpp"
#include "launch/registry.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

// The file itself: every field comes back as written, start times beyond what a JSON number holds exactly included.
TEST(LaunchedFile, WhatIsWrittenIsReadBack)
{
	QTemporaryDir folder;
	const QString path = folder.filePath("launched.json");
	LaunchedRecord record;
	record.loadout = "Stream ünd";
	record.path = "/apps";
	record.executable = "bot";
	record.keepRunning = true;
	record.processId = 4000000000u;
	record.started = 133500000000000001ull;
	record.bootId = "5b0e8f0c-0d7a-4a8e-9f1e-2a7d3c1b9e44";
	record.sessionId = 4321;
	record.obsProcessId = 77;
	// 2^53 + 1 is the first whole number a double cannot hold: it would come back as
	// 9007199254740992. The start time above, 133500000000000001, would likewise lose its final 1,
	// so a detour through a double fails the comparisons below.
	record.obsStarted = 9007199254740993ull;
	record.executablePath = "/usr/bin/python3.11";
	record.members = {{11, 12, "/apps/bot-real"}, {13, 14, ""}};
	// The second record holds defaults alone, which shows that nothing of the first, such as
	// keepRunning or the members, carries over to it on reading.
	ASSERT_TRUE(writeLaunchedFile(path, {record, LaunchedRecord()}));

	const std::vector<LaunchedRecord> read = readLaunchedFile(path).value();
	ASSERT_EQ(read.size(), 2u);
	const LaunchedRecord &back = read[0];
	EXPECT_EQ(back.loadout, record.loadout);
	EXPECT_EQ(back.path, record.path);
	EXPECT_EQ(back.executable, record.executable);
	EXPECT_EQ(back.executablePath, record.executablePath);
	EXPECT_TRUE(back.keepRunning);
	EXPECT_EQ(back.processId, record.processId);
	EXPECT_EQ(back.started, record.started);
	EXPECT_EQ(back.bootId, record.bootId);
	EXPECT_EQ(back.sessionId, record.sessionId);
	EXPECT_EQ(back.obsProcessId, record.obsProcessId);
	EXPECT_EQ(back.obsStarted, record.obsStarted);
	ASSERT_EQ(back.members.size(), 2u);
	EXPECT_EQ(back.members[0].executablePath, "/apps/bot-real");
	EXPECT_EQ(back.members[1].processId, 13u);
	EXPECT_EQ(back.members[1].started, 14u);
	EXPECT_EQ(back.members[1].executablePath, "");
	EXPECT_FALSE(read[1].keepRunning);
	EXPECT_TRUE(read[1].members.empty());
}

// The return value tells the two apart: a missing file gives an empty list and no log line, an
// unreadable one gives no value at all and one warning.
TEST(LaunchedFile, AMissingFileIsEmptyAndAnUnreadableOneIsLoggedAsEmpty)
{
	QTemporaryDir folder;
	const QString path = folder.filePath("launched.json");
	LogCapture log;
	const std::optional<std::vector<LaunchedRecord>> missing = readLaunchedFile(path);
	ASSERT_TRUE(missing);
	EXPECT_TRUE(missing->empty());
	EXPECT_TRUE(log.lines.empty());
	// In turn: no JSON at all, a top level that is not an object, "processes" that is not a list,
	// and an object cut off before its closing brackets.
	for (const char *contents : {"", "[1, 2]", "{\"processes\": 3}", "{\"processes\": [{\"processId\": 1}"}) {
		SCOPED_TRACE(contents);
		log.lines.clear();
		QFile file(path);
		// Opening for writing alone truncates the file, so nothing of the case before is left in
		// it.
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		file.write(contents);
		file.close();
		EXPECT_FALSE(readLaunchedFile(path));
		EXPECT_EQ(log.lines,
			  (std::vector<LogLine>{{LOG_WARNING, "Launched programs file '" + path.toStdString() +
								      "' could not be read; taken as empty"}}));
	}
}

// A link at the file's place, to a notes file of the user or to nothing, is replaced by the file itself: what it named
// is never written. The file is the user's alone however it was before, since arguments may hold tokens.
TEST(LaunchedFile, ALinkInItsPlaceIsReplacedNotFollowedAndTheFileIsTheOwnersAlone)
{
	QTemporaryDir folder;
	const QString path = folder.filePath("launched.json");
	const QString notes = folder.filePath("notes.txt");
	// Under mask 022 a plainly created file would be 0644, so the 0600 expected below has to come
	// from writeLaunchedFile and not from a strict mask the test happens to run under.
	const mode_t savedMask = umask(022);
	QFile notesFile(notes);
	ASSERT_TRUE(notesFile.open(QIODevice::WriteOnly));
	notesFile.write("my notes\n");
	notesFile.close();
	LaunchedRecord record;
	record.executable = "bot";

	const struct {
		const char *what;
		QString linkTo;
	} places[] = {{"a link to the notes", notes},
		      {"a link to nothing", folder.filePath("missing")},
		      {"an earlier file readable by everyone", QString()}};
	for (const auto &place : places) {
		SCOPED_TRACE(place.what);
		// This removes the link itself, not what it names, so the notes are still there for the
		// next case.
		QFile::remove(path);
		if (place.linkTo.isEmpty()) {
			QFile earlier(path);
			ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
			earlier.close();
			// Set explicitly, so that writing into the earlier file and keeping its mode would
			// show as 0644 below.
			ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0644), 0);
		} else {
			ASSERT_TRUE(QFile::link(place.linkTo, path));
		}
		ASSERT_TRUE(writeLaunchedFile(path, {record}));

		struct stat info;
		// lstat looks at the entry itself; stat would follow a link left in place and report the
		// notes as a regular file.
		ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &info), 0);
		EXPECT_TRUE(S_ISREG(info.st_mode));
		EXPECT_EQ(info.st_mode & 07777, 0600u);
		EXPECT_EQ(readLaunchedFile(path).value().at(0).executable, "bot");
		QFile untouched(notes);
		ASSERT_TRUE(untouched.open(QIODevice::ReadOnly));
		EXPECT_EQ(untouched.readAll(), QByteArray("my notes\n"));
		// Writing through the dangling link would have created its target.
		EXPECT_FALSE(QFileInfo::exists(folder.filePath("missing")));
	}
	// Hidden files are listed too, so a leftover temporary file with a leading dot would also show
	// up here.
	EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
		  (QStringList{"launched.json", "notes.txt"}))
		<< "no file written beside it is left";
	umask(savedMask);
}

// Take-back over the scripted table: the store is a list in memory.
class TakeBack : public FakePlatformTest {
protected:
	// Closing the registry can still write through the callbacks from load(), which capture this
	// fixture, so it has to happen while `stored` exists.
	void TearDown() override
	{
		closeRegistry();
		FakePlatformTest::TearDown();
	}

	// Begins a run: the registry reads `stored` through the first callback and hands each new
	// state to the second. Whatever a test puts into `stored` beforehand is what an earlier run
	// left behind.
	void load()
	{
		keepLaunchedProgramsIn({[this] { return stored; },
					[this](const std::vector<LaunchedRecord> &records, std::string &) {
						// A write replaces the whole list, so `stored` shows the latest state and
						// `writes` how often it was handed over.
						stored = records;
						writes++;
						return true;
					},
					{},
					{}});
	}

	// Builds a record that agrees with the process in id, start, executable and boot, so that a
	// test can spoil just the one field it is about. It belongs to the loadout entry "/apps" +
	// "bot" of "Stream".
	LaunchedRecord recordOf(const FakeProcess &process) const
	{
		LaunchedRecord record;
		record.loadout = "Stream";
		record.path = "/apps";
		record.executable = "bot";
		record.executablePath = process.executable();
		record.processId = process.id;
		record.started = process.started;
		record.bootId = fake.boot;
		record.obsProcessId = fake.ownId;
		// Where a test enters OBS with start 50, this start makes the record that of an earlier
		// OBS which had the same process id.
		record.obsStarted = 1;
		return record;
	}

	std::vector<LaunchedRecord> stored;
	int writes = 0;
};

TEST_F(TakeBack, TheRegistryIsWrittenAtEachChangeAndTakenBackByTheNextRun)
{
	// The start given here, 50, is what the stored records must name as the start of the OBS that
	// launched them.
	fake.add({fake.ownId, 1, 0, "obs", 50});
	Config::instance().loadouts = {{"Stream", {{"/apps", "bot", false}, {"/apps", "keeper", false}}}};
	Config::instance().loadouts[0].programs[1].keepRunning = true;
	load();
	EXPECT_EQ(writes, 0) << "nothing to keep, nothing written";
	launchLoadout("Stream");
	ASSERT_EQ(stored.size(), 2u);
	EXPECT_EQ(writes, 1) << "one write for the whole launch, not one per program";
	EXPECT_EQ(stored[0].processId, 1000u);
	EXPECT_EQ(stored[0].obsStarted, 50u);
	EXPECT_TRUE(stored[1].keepRunning);

	// The next run, the programs still running.
	closeRegistry();
	openRegistry();
	EXPECT_EQ(stored.size(), 2u) << "an unload without autoclose keeps the records";
	load();
	ASSERT_EQ(registry().launchedProcesses.size(), 2u);
	launchLoadout("Stream");
	// These are the two starts of the first run; the second launch adds none because both programs
	// are still in the table.
	EXPECT_EQ(fake.calls.size(), 2u) << "nothing started twice";

	closeLaunchedPrograms();
	EXPECT_FALSE(fake.find(1000)->alive);
	EXPECT_TRUE(fake.find(1001)->alive) << "kept running, as the run that started it said";
	ASSERT_EQ(stored.size(), 1u);
	EXPECT_EQ(stored[0].executable, "keeper");
}

TEST_F(TakeBack, ASessionMemberOfAnEndedLeaderIsTakenBackAndOthersDropped)
{
	// The member is in session 1500, whose leader is not in the table: it has ended.
	FakeProcess &member = fake.add({2000, 1, 1500, "bot-real", 40});
	LaunchedRecord leader = recordOf(member);
	leader.processId = 1500;
	leader.started = 30;
	// Only 2000 with start 40 matches a process in the table; 2001 names none and is dropped.
	leader.members = {{2000, 40, "bot-real"}, {2001, 41, "bot-real"}};
	LaunchedRecord reused = recordOf(fake.add({3000, 1, 0, "bot", 90}));
	// The record says start 80 but process 3000 started at 90, so the id has since gone to another
	// process.
	reused.started = 80;
	stored = {leader, reused};
	Config::instance().loadouts = {{"Stream", {{"/apps", "bot", false}}}};

	load();

	ASSERT_EQ(registry().launchedProcesses.size(), 1u);
	EXPECT_EQ(platform::processId(registry().launchedProcesses[0]), 2000u);
	ASSERT_EQ(stored.size(), 1u);
	// The record now names the member itself instead of the ended leader 1500.
	EXPECT_EQ(stored[0].processId, 2000u);
	EXPECT_EQ(stored[0].executable, "bot") << "still the entry's";
}

// The unload records what each program still running has started (Windows keeps no sessions, so this is how a
// wrapper's program is found again); when the wrapper ends while OBS is down, the next run takes that back instead.
TEST_F(TakeBack, WhatAProgramStillRunningAtUnloadHasStartedIsTakenBackOnceItHasEnded)
{
	fake.add({fake.ownId, 1, 0, "obs", 50});
	Config::instance().loadouts = {{"Stream", {{"/apps", "bot", false}}}};
	load();
	launchLoadout("Stream");
	ASSERT_EQ(stored.size(), 1u);
	EXPECT_TRUE(stored[0].members.empty()) << "nothing is listed while the program merely runs";
	const platform::ProcessId wrapper = stored[0].processId;
	// 2000 is a child of the wrapper and 2001 a grandchild, so both are to be listed; 2002 hangs
	// off process 1 and is not.
	fake.add({2000, wrapper, 0, "bot-real", fake.clock + 1});
	fake.add({2001, 2000, 0, "bot-helper", fake.clock + 2});
	fake.add({2002, 1, 0, "stranger", fake.clock + 3});

	closeRegistry();
	openRegistry();
	ASSERT_EQ(stored.size(), 1u);
	ASSERT_EQ(stored[0].members.size(), 2u);
	EXPECT_EQ(stored[0].members[0].processId, 2000u);
	EXPECT_EQ(stored[0].members[1].processId, 2001u);

	// With the wrapper gone its own id can no longer be taken back, which leaves the two members
	// recorded at unload.
	fake.find(wrapper)->alive = false;
	fake.find(wrapper)->reaped = true;
	load();
	std::vector<platform::ProcessId> taken;
	for (platform::ProcessHandle handle : registry().launchedProcesses)
		taken.push_back(platform::processId(handle));
	EXPECT_EQ(taken, (std::vector<platform::ProcessId>{2000, 2001}));
	closeLaunchedPrograms();
	EXPECT_FALSE(fake.find(2000)->alive);
	EXPECT_TRUE(fake.find(2002)->alive);
}

// Another instance's records are its own while it runs; when it dies while this one runs, those whose programs still
// run stay in the file for the next run, and go once their programs have ended.
TEST_F(TakeBack, RecordsOfAnInstanceThatDiesWhileThisOneRunsStayWhileTheirProgramsRun)
{
	fake.add({fake.ownId, 1, 0, "obs", 50});
	fake.add({900, 1, 0, "obs", 20});
	LaunchedRecord others = recordOf(fake.add({901, 900, 0, "bot", 21}));
	// These two fields tie the record to process 900, which is in the table with the same start,
	// so that instance counts as running.
	others.obsProcessId = 900;
	others.obsStarted = 20;
	stored = {others};
	Config::instance().loadouts = {{"Stream", {{"/apps", "bot", false}, {"/apps", "overlay", false}}}};
	load();
	EXPECT_TRUE(registry().launchedProcesses.empty());

	fake.find(900)->alive = false;
	// "bot" is already running as 901 and is skipped, so only "overlay" starts. The write this
	// causes holds two records: the one of 901, left as it was, and the new one.
	launchLoadoutAt(0);
	ASSERT_EQ(stored.size(), 2u);
	EXPECT_EQ(stored[0].processId, 901u) << "kept for the next run";
	EXPECT_EQ(stored[0].obsProcessId, 900u);

	// Closing the programs ends "overlay" and writes again; with 901 ended too, no record has a
	// reason to stay.
	fake.find(901)->alive = false;
	closeLaunchedPrograms();
	EXPECT_TRUE(stored.empty());
}

// What the file says is checked against what the system says: process 1, OBS itself, OBS's ancestors, another user's
// process, one that runs another executable or started at another time, and an old record that names no executable
// are never taken back, so that nothing of theirs is ever told to end; each is dropped with one line saying why.
TEST_F(TakeBack, OnlyWhatTheSystemConfirmsIsTakenBackAndEachRefusalSaysWhy)
{
	fake.add({1, 0, 0, "init", 1});
	fake.add({400, 1, 0, "session", 10});
	fake.add({450, 400, 0, "shell", 20});
	// The parents lead from OBS through 450 and 400 to process 1, which gives the ancestor cases
	// one direct parent and one further up.
	fake.add({fake.ownId, 450, 0, "obs", 50});
	FakeProcess theirs{600, 1, 0, "bot", 60};
	theirs.anotherUsers = true;
	fake.add(theirs);
	FakeProcess other{700, 1, 0, "bot", 70};
	// The process is still named "bot", so only the path of its executable gives it away.
	other.image = "/usr/bin/other";
	fake.add(other);
	fake.add({800, 1, 0, "bot", 80});
	Config::instance().loadouts = {{"Stream", {{"/apps", "bot", false}}}};

	// Claims "/apps/bot" for the process while its id and start stay true, so the executable alone
	// is what disagrees.
	const auto forged = [this](platform::ProcessId id) {
		LaunchedRecord record = recordOf(*fake.find(id));
		record.executablePath = "/apps/bot";
		return record;
	};
	// The records of process 1, OBS and its ancestors match the table in full: they are refused
	// for what the process is, not for a mismatch.
	const struct {
		const char *what;
		LaunchedRecord record;
		platform::ProcessId refused;
		const char *reason;
	} cases[] = {
		{"process 1", recordOf(*fake.find(1)), 1, "it is process 1"},
		{"OBS itself", recordOf(*fake.find(fake.ownId)), fake.ownId, "it is OBS itself"},
		{"OBS's parent", recordOf(*fake.find(450)), 450, "it is an ancestor of OBS"},
		{"OBS's parent's parent", recordOf(*fake.find(400)), 400, "it is an ancestor of OBS"},
		{"another user's process", recordOf(theirs), 600, "it belongs to another user"},
		{"another executable", forged(700), 700, "it runs another executable than recorded"},
		{"an old record",
		 [&] {
			 LaunchedRecord record = recordOf(*fake.find(800));
			 record.executablePath.clear();
			 return record;
		 }(),
		 800, "the record names no executable"},
		{"another start",
		 [&] {
			 LaunchedRecord record = recordOf(*fake.find(800));
			 record.started = 79;
			 return record;
		 }(),
		 800, "it started at another time than recorded"},
		{"a member that is process 1",
		 [&] {
			 // The leader 1500 does not exist, so the member is what gets judged: members pass the
			 // same checks as leaders.
			 LaunchedRecord record = recordOf(*fake.find(800));
			 record.processId = 1500;
			 record.members = {{1, 1, "init"}};
			 return record;
		 }(),
		 1, "it is process 1"},
	};
	for (const auto &test : cases) {
		SCOPED_TRACE(test.what);
		stored = {test.record};
		log.lines.clear();
		load();
		EXPECT_TRUE(registry().launchedProcesses.empty());
		EXPECT_EQ(log.lines,
			  (std::vector<LogLine>{{LOG_INFO, "Not taking back process " + std::to_string(test.refused) +
								   " from launched.json: " + test.reason}}));
		EXPECT_TRUE(stored.empty()) << "the record is dropped";
		closeLaunchedPrograms();
		EXPECT_TRUE(fake.terminated.empty());
		// Disconnects the store, so that the load() of the next case begins a new run with that
		// case's record.
		stopKeepingLaunchedState();
	}

	// The counterpart: process 800, refused above with a spoiled record, is taken back with a true
	// one, so those refusals came from the spoiled field.
	stored = {recordOf(*fake.find(800))};
	log.lines.clear();
	load();
	ASSERT_EQ(registry().launchedProcesses.size(), 1u) << "the one the system confirms";
	EXPECT_EQ(platform::processId(registry().launchedProcesses[0]), 800u);
	EXPECT_TRUE(log.lines.empty());
}
