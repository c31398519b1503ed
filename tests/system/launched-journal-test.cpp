// launched.json's journal and lock as a crash, a full disk or a planted link leave them.
#include "system-fixture.hpp"

#include "config/launched-file.hpp"
#include "launch/platform/file-lock.hpp"

#include <QString>

#include <fstream>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

LaunchedRecord recordNumbered(std::uint32_t id)
{
	LaunchedRecord record;
	record.loadout = "L";
	record.path = "/bin";
	record.executable = "sleep";
	record.executablePath = "/usr/bin/sleep";
	record.processId = id;
	record.started = 1000 + id;
	record.bootId = "b";
	return record;
}

std::set<std::uint32_t> idsIn(const std::optional<std::vector<LaunchedRecord>> &records)
{
	std::set<std::uint32_t> ids;
	if (records)
		for (const LaunchedRecord &record : *records)
			ids.insert(record.processId);
	return ids;
}

class LaunchedJournal : public SystemTest {
protected:
	std::string file() const { return scratch.path + "/launched.json"; }
	QString path() const { return QString::fromStdString(file()); }
	std::string reason;
};

} // namespace

// A write cut short leaves a last line without its newline: only that line is lost, not the next one too.
TEST_F(LaunchedJournal, AnAppendAfterALineCutShortIsKept)
{
	ASSERT_TRUE(appendLaunchedJournal(path(), recordNumbered(1), reason));
	std::ofstream(file() + ".journal", std::ios::app) << R"({"loadout":"L","path":"/bin","processId":2,)";
	ASSERT_TRUE(appendLaunchedJournal(path(), recordNumbered(3), reason));
	EXPECT_EQ(idsIn(readLaunchedFile(path())), (std::set<std::uint32_t>{1, 3}));
}

// What a crashed launch started is in the journal; a damaged launched.json does not hide it.
TEST_F(LaunchedJournal, TheJournalIsReadWhenTheFileIsDamaged)
{
	ASSERT_TRUE(appendLaunchedJournal(path(), recordNumbered(7), reason));
	std::ofstream(file()) << "{ not json";
	EXPECT_EQ(idsIn(readLaunchedFile(path())), (std::set<std::uint32_t>{7}));
}

// Arguments may hold secrets: a journal found readable by others is made its owner's alone.
TEST_F(LaunchedJournal, AnExistingJournalIsMadeTheOwnersAlone)
{
	std::ofstream(file() + ".journal") << "";
	ASSERT_EQ(chmod((file() + ".journal").c_str(), 0644), 0);
	ASSERT_TRUE(appendLaunchedJournal(path(), recordNumbered(1), reason));
	struct stat info;
	ASSERT_EQ(stat((file() + ".journal").c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A link at the lock's place would leave every save unguarded: it is replaced, and its target is left alone.
TEST_F(LaunchedJournal, ALinkAtTheLocksPlaceIsReplacedByALockFile)
{
	const std::string target = scratch.path + "/notes.txt";
	std::ofstream(target) << "mine";
	ASSERT_EQ(symlink(target.c_str(), (file() + ".lock").c_str()), 0);
	const fileLock::Attempt lock = fileLock::tryLock(file() + ".lock");
	ASSERT_NE(lock.handle, -1) << lock.error;
	struct stat info;
	ASSERT_EQ(lstat((file() + ".lock").c_str(), &info), 0);
	EXPECT_TRUE(S_ISREG(info.st_mode));
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	fileLock::unlock(lock.handle);
	std::ifstream kept(target);
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
}
