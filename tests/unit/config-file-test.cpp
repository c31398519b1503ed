/*
 * Runs readConfigFile and writeConfigFile against real files in a temporary folder. A test
 * typically puts bytes on disk, reads them into a fresh Config, then compares the model, the bytes
 * left on disk, the folder's listing and the captured log lines. Tests that need lost permissions
 * or a file size limit do that part in a forked child, since such changes would otherwise stick to
 * the whole test process. A child's failed expectations would not reach the parent, so it returns
 * its findings as bits of its exit status, and the parent checks that number and the files.
 */
#include "config/config-file.hpp"
#include "config/config.hpp"
#include "log-capture.hpp"
#include "config/module-handle.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell them apart also checks existence or the folder's listing.
static QByteArray readAll(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so nothing of an earlier, longer text remains. The ASSERT
// macros need a function returning void, and a failure leaves only this helper: the calling test
// goes on.
static void writeAll(const QString &path, const QByteArray &contents)
{
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	ASSERT_EQ(file.write(contents), contents.size());
}

// Every second program is minimized: with 3 programs, tool1 is and tool0 and tool2 are not, so
// both values of the flag get written. The count also sets how large the saved file becomes.
static Config sampleConfig(int programs)
{
	Config config;
	config.enabled = true;
	config.currentLoadout = "Stream";
	config.loadouts.push_back(Loadout{"Stream", {}});
	for (int i = 0; i < programs; i++)
		config.loadouts[0].programs.push_back(
			{"/opt/tools/" + std::to_string(i), "tool" + std::to_string(i), i % 2 == 1});
	return config;
}

// Runs body in a child process and returns its exit status, so limits and identities it takes stay there.
static int inChild(const std::function<int()> &body)
{
	const pid_t pid = fork();
	// _exit ends the child here, so it never returns into the test and runs no exit handlers or
	// fixture cleanup on state copied from the parent.
	if (pid == 0)
		_exit(body());
	int status = 0;
	waitpid(pid, &status, 0);
	// A child killed by a signal gives 128 plus the signal's number, which cannot be taken for the
	// small bit sums or the 100 that the bodies return.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Root, in the machine's user namespace or a private one, reads and writes any file whatever its mode says, through
// two capabilities. Without them the modes bind it as its owner, as they bind an ordinary user. The child enters the
// folder first and works on a relative path, so that the folders above it (a home of mode 0700 that another user owns)
// need not be reachable once the capabilities are gone. False when that could not be done.
static bool inFolderWithoutModeOverride(const QString &folder)
{
	if (chdir(folder.toLocal8Bit().constData()) != 0)
		return false;
	// Process id 0 means the calling thread. Version 3 of the call splits each capability set over
	// two 32-bit words, hence the array.
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	// capset replaces all the sets at once, so the present ones are fetched first and only two
	// bits of them are changed.
	if (syscall(SYS_capget, &header, data) != 0)
		return false;
	// The number divided by 32 picks the word and the remainder picks the bit: CAP_DAC_READ_SEARCH
	// is 2, so word 0, bit 2. Only the effective set is reduced, which needs no privilege, so this
	// also succeeds for an ordinary user.
	for (const unsigned capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
		data[capability / 32].effective &= ~(1u << (capability % 32));
	return syscall(SYS_capset, &header, data) == 0;
}

// The child reports both the result and whether the warning was logged.
static int saveAndReport(const Config &config, const QString &path)
{
	LogCapture log;
	const bool saved = writeConfigFile(config, path);
	// rfind with position 0 tests for a prefix. The reason that follows the colon depends on the
	// system and is not compared.
	const bool warned =
		log.lines.size() == 1 && log.lines[0].level == LOG_WARNING &&
		log.lines[0].text.rfind("Could not save the configuration to '" + path.toStdString() + "': ", 0) == 0;
	// 1 stands for saved and 2 for warned, so a save that fails and says so gives exactly 2.
	return (saved ? 1 : 0) | (warned ? 2 : 0);
}

// Each test gets its own fixture object and so its own empty folder, which QTemporaryDir deletes
// when the fixture is destroyed.
class ConfigFile : public ::testing::Test {
protected:
	QTemporaryDir folder;
	QString path() const { return folder.filePath("config.json"); }
};

TEST_F(ConfigFile, MissingFileGivesOneDefaultLoadoutAndWritesNothing)
{
	LogCapture log;
	Config config;
	readConfigFile(config, path());
	EXPECT_EQ(config.loadouts, (std::vector<Loadout>{Loadout{"Default", {}}}));
	EXPECT_FALSE(config.enabled);
	EXPECT_TRUE(config.askToLaunch);
	EXPECT_TRUE(config.currentLoadout.empty());
	EXPECT_FALSE(QFile::exists(path()));
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConfigFile, EmptyPathLoadsTheDefaultAndSavesNothing)
{
	LogCapture log;
	Config config;
	readConfigFile(config, QString());
	EXPECT_EQ(config.loadouts, (std::vector<Loadout>{Loadout{"Default", {}}}));
	EXPECT_FALSE(writeConfigFile(config, QString()));
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0],
		  (LogLine{LOG_WARNING, "Could not save the configuration: OBS gave no configuration folder"}));
}

// The listing at the end shows that a save leaves no helper file beside config.json.
TEST_F(ConfigFile, SavedThenLoadedIsEqualAndInTheWrittenForm)
{
	LogCapture log;
	const Config saved = sampleConfig(3);
	ASSERT_TRUE(writeConfigFile(saved, path()));
	Config loaded;
	readConfigFile(loaded, path());
	EXPECT_EQ(loaded, saved);
	EXPECT_TRUE(readAll(path()).startsWith("{\n    \"askToLaunch\": true,\n"));
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.json"});
}

TEST_F(ConfigFile, UnreadableFileIsKeptAsBackupAndLoadsAsDefaults)
{
	const QByteArray cases[] = {"", "[]", "{\"loadouts\": [{\"name\": \"Stream\",}]}", "\x00\xff garbage",
				    "\"just a string\""};
	for (const QByteArray &contents : cases) {
		// With the previous case's copy gone, each case gets the plain .bak name.
		QFile::remove(path() + ".bak");
		writeAll(path(), contents);
		LogCapture log;
		Config config;
		readConfigFile(config, path());
		// Unlike a missing file, an unreadable one does not bring the "Default" loadout: the list
		// stays empty. The notice that such a read sets plays no part in the equality.
		EXPECT_EQ(config, Config()) << contents.toStdString();
		EXPECT_EQ(readAll(path() + ".bak"), contents);
		EXPECT_EQ(readAll(path()), contents);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0], (LogLine{LOG_WARNING, "Configuration file '" + path().toStdString() +
								      "' could not be read; kept a copy as '" +
								      path().toStdString() + ".bak'"}));
	}
}

TEST_F(ConfigFile, AnExistingBackupIsNeverOverwrittenAndTheSameBytesAreKeptOnce)
{
	struct Step {
		QByteArray contents;
		const char *copy; // the copy the warning names
		QStringList files;
	};
	// The steps build on each other in one folder. New bytes take the next free name (.bak,
	// .bak.2, .bak.3), while bytes that some copy already holds reuse it: step 3 repeats step 2
	// and stays at .bak.2, and step 5 finds step 1's text again in .bak.
	const Step steps[] = {
		{"{\"loadouts\": [{\"name\": \"Stream\",}]}", ".bak", {"config.json", "config.json.bak"}},
		{"", ".bak.2", {"config.json", "config.json.bak", "config.json.bak.2"}},
		{"", ".bak.2", {"config.json", "config.json.bak", "config.json.bak.2"}},
		{"[]", ".bak.3", {"config.json", "config.json.bak", "config.json.bak.2", "config.json.bak.3"}},
		{"{\"loadouts\": [{\"name\": \"Stream\",}]}",
		 ".bak",
		 {"config.json", "config.json.bak", "config.json.bak.2", "config.json.bak.3"}},
	};
	QByteArray first;
	for (const Step &step : steps) {
		SCOPED_TRACE(step.contents.toStdString());
		writeAll(path(), step.contents);
		LogCapture log;
		Config config;
		readConfigFile(config, path());
		const QString copy = path() + QString::fromUtf8(step.copy);
		EXPECT_EQ(readAll(copy), step.contents);
		// An empty copy reads the same as a missing one, so for the empty steps it is this listing
		// that proves the copy exists.
		EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), step.files);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0].text, "Configuration file '" + path().toStdString() +
						     "' could not be read; kept a copy as '" + copy.toStdString() +
						     "'");
		EXPECT_EQ(config.fileNotice, "config.json could not be read; it was kept as " + copy.toStdString() +
						     ". Saving writes a new config.json.");
		// Filled after the first step only, as that step's text is not empty, and compared once
		// all steps have run.
		if (first.isEmpty())
			first = readAll(path() + ".bak");
	}
	EXPECT_EQ(readAll(path() + ".bak"), first) << "the first copy is never overwritten";
}

TEST_F(ConfigFile, AFileThatCannotBeOpenedIsNeverReplaced)
{
	writeAll(path(), "{\"enabled\": true}");
	ASSERT_EQ(chmod(path().toLocal8Bit().constData(), 0), 0);

	const int result = inChild([&] {
		if (!inFolderWithoutModeOverride(folder.path()))
			return 100;
		const QString file = QStringLiteral("config.json");
		LogCapture log;
		Config config;
		readConfigFile(config, file);
		// The prefix is 33 characters long, so a longer notice means that a reason follows it.
		const bool notice = config.fileNotice.rfind("config.json could not be opened: ", 0) == 0 &&
				    config.fileNotice.size() > 33;
		const bool defaults = config.loadouts == std::vector<Loadout>{Loadout{"Default", {}}};
		// Only the file's mode was changed, not the folder's, and the save must still be refused.
		const bool refused = !writeConfigFile(config, file);
		const bool logged = log.lines.size() == 2 && log.lines[0].level == LOG_WARNING &&
				    log.lines[1].text.rfind("Could not save the configuration to '", 0) == 0;
		return (notice ? 1 : 0) | (defaults ? 2 : 0) | (refused ? 4 : 0) | (logged ? 8 : 0);
	});
	// The mode is restored before the parent reads the file, or an ordinary user would get an
	// empty array below.
	chmod(path().toLocal8Bit().constData(), 0644);
	EXPECT_EQ(result, 15)
		<< "1 = notice, 2 = default loadout, 4 = save refused, 8 = both warnings, 100 = the overrides stayed";
	EXPECT_EQ(readAll(path()), "{\"enabled\": true}");
}

TEST_F(ConfigFile, ObjectFileIsReadWithoutBackup)
{
	writeAll(path(), "{}");
	Config config;
	readConfigFile(config, path());
	EXPECT_EQ(config, Config());
	EXPECT_FALSE(QFile::exists(path() + ".bak"));
}

TEST_F(ConfigFile, SaveIntoAReadOnlyFolderLeavesTheOldFileAndReportsFailure)
{
	ASSERT_TRUE(writeConfigFile(sampleConfig(1), path()));
	const QByteArray before = readAll(path());
	// Mode 0555 stops files from being created or renamed in the folder, but does not by itself
	// stop writing into the existing file.
	ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 0555), 0);

	const int result = inChild([&] {
		if (!inFolderWithoutModeOverride(folder.path()))
			return 100;
		return saveAndReport(sampleConfig(5), QStringLiteral("config.json"));
	});
	// The folder must be writable again for the fixture to delete it.
	chmod(folder.path().toLocal8Bit().constData(), 0755);
	EXPECT_EQ(result, 2) << "1 = reported as saved, 2 = warning logged, 100 = the overrides stayed";
	EXPECT_EQ(readAll(path()), before);
	EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.json"});
}

TEST_F(ConfigFile, SaveThatFailsPartWayLeavesTheOldFileAndReportsFailure)
{
	ASSERT_TRUE(writeConfigFile(sampleConfig(1), path()));
	const QByteArray before = readAll(path());

	const int result = inChild([&] {
		// By default, passing the size limit kills the process with SIGXFSZ. Ignored, the signal
		// leaves the write to fail with an error that the save can report.
		std::signal(SIGXFSZ, SIG_IGN);
		const rlimit limit{4096, 4096};
		if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
			return 100;
		// An indented entry takes over 100 bytes, so 500 of them pass the limit of 4096 many times
		// over, and the write fails after it has begun.
		return saveAndReport(sampleConfig(500), path());
	});
	EXPECT_EQ(result, 2) << "1 = reported as saved, 2 = warning logged, 100 = no limit";
	EXPECT_EQ(readAll(path()), before);
	EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.json"});
}

TEST(ConfigFilePath, WithoutAModuleHandleThereIsNoPathAndLoadingGivesTheDefault)
{
	setModuleHandle(nullptr);
	Config config;
	EXPECT_TRUE(config.configFilePath().isEmpty());
	config.loadConfig();
	EXPECT_EQ(config.loadouts, (std::vector<Loadout>{Loadout{"Default", {}}}));
	// The capture starts after the load, so the one line counted is the save's.
	LogCapture log;
	EXPECT_FALSE(config.saveConfig());
	EXPECT_EQ(log.lines.size(), 1u);
}
