#include "config/config-file.hpp"
#include "config/config.hpp"
#include "log-capture.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>

static std::string errorText(int error)
{
	return std::strerror(error);
}

// Root, in the machine's user namespace or a private one, writes into any folder: without the capability that lets it
// override file modes, the folder's mode really binds the save.
static void setModeOverride(bool allowed)
{
	__user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
	__user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
	ASSERT_EQ(syscall(SYS_capget, &header, data), 0) << errorText(errno);
	const unsigned bit = 1u << CAP_DAC_OVERRIDE;
	data[0].effective = allowed ? (data[0].effective | (data[0].permitted & bit)) : (data[0].effective & ~bit);
	ASSERT_EQ(syscall(SYS_capset, &header, data), 0) << errorText(errno);
}
// Saves and loads on a real, small tmpfs that the test fills up, runs out of inodes or makes read-only. The mounts
// live in a mount namespace of this test process alone, so none of them outlives it or shows anywhere else.

static void PrintTo(const QString &text, std::ostream *out)
{
	*out << '"' << text.toStdString() << '"';
}

// Done once per process: later tests then run inside the same private namespace, which changes nothing for them.
static bool enterPrivateMountNamespace(std::string &why)
{
	static int entered = -1;
	static std::string reason;
	if (entered < 0) {
		entered = 0;
		if (unshare(CLONE_NEWNS) != 0)
			reason = "unshare(CLONE_NEWNS): " + errorText(errno);
		else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
			reason = "making / private: " + errorText(errno);
		else
			entered = 1;
	}
	why = reason;
	return entered == 1;
}

static QByteArray readAll(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

static Config sampleConfig(const std::string &name, int programs)
{
	Config config;
	config.enabled = true;
	config.currentLoadout = name;
	config.loadouts.push_back(Loadout{name, {}});
	for (int i = 0; i < programs; i++)
		config.loadouts[0].programs.push_back(
			{"/opt/stream tools/" + std::to_string(i), "helper-" + std::to_string(i) + ".sh", i % 3 == 0});
	return config;
}

// The fault makers below act on the fixture from outside, so its helpers are public.
class FullFileSystem : public ::testing::Test {
public:
	QTemporaryDir root;
	QString folder;
	bool mounted = false;

	QString path() const { return folder + QStringLiteral("/config.json"); }
	QString fillerPath() const { return folder + QStringLiteral("/filler"); }

	void SetUp() override
	{
		std::string why;
		if (!enterPrivateMountNamespace(why)) {
			if (const char *refusal = std::getenv("QUICKMUSTER_NAMESPACES_REFUSED"))
				why += std::string("; a user namespace is refused too: ") + refusal;
			GTEST_SKIP() << "this machine forbids mounting a tmpfs: " << why;
		}
		ASSERT_TRUE(root.isValid());
		// Open to everyone down to the config folder, so only the folder's own mode stops an unprivileged save.
		ASSERT_EQ(chmod(root.path().toLocal8Bit().constData(), 0755), 0);
		folder = root.filePath(QStringLiteral("quickmuster"));
		ASSERT_TRUE(QDir().mkpath(folder));
		ASSERT_EQ(mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", 0,
				"size=256k,nr_inodes=64,mode=0755"),
			  0)
			<< errorText(errno);
		mounted = true;
	}

	void TearDown() override
	{
		setModeOverride(true);
		if (mounted) {
			EXPECT_EQ(umount2(folder.toLocal8Bit().constData(), MNT_DETACH), 0) << errorText(errno);
		}
	}

	void remount(const char *options, unsigned long flags = 0)
	{
		ASSERT_EQ(mount("tmpfs", folder.toLocal8Bit().constData(), "tmpfs", MS_REMOUNT | flags, options), 0)
			<< options << ": " << errorText(errno);
	}

	// Fills the file system to the last byte, then gives back `room` bytes.
	void fill(off_t room)
	{
		const int fd = open(fillerPath().toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0) << errorText(errno);
		static const char chunk[4096] = {};
		off_t size = 0;
		ssize_t written;
		while ((written = write(fd, chunk, sizeof(chunk))) > 0)
			size += written;
		const int error = errno;
		EXPECT_EQ(written, -1);
		EXPECT_EQ(error, ENOSPC) << errorText(error);
		EXPECT_EQ(ftruncate(fd, size > room ? size - room : 0), 0);
		close(fd);
	}

	void removeAllFiles() const
	{
		for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
			ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
	}

	QStringList filesOtherThanFiller() const
	{
		QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
		files.removeAll(QStringLiteral("filler"));
		return files;
	}
};

static void fillCompletely(FullFileSystem &fs)
{
	fs.fill(0);
}
static void leaveRoomForPartOfTheFile(FullFileSystem &fs)
{
	fs.fill(8192);
}
static void removeFiller(FullFileSystem &fs)
{
	ASSERT_TRUE(QFile::remove(fs.fillerPath()));
}
static void useUpInodes(FullFileSystem &fs)
{
	fs.remount("nr_inodes=2");
}
static void giveInodesBack(FullFileSystem &fs)
{
	fs.remount("nr_inodes=64");
}
static void makeReadOnly(FullFileSystem &fs)
{
	fs.remount("", MS_RDONLY);
}
static void makeWritable(FullFileSystem &fs)
{
	fs.remount("");
}
static void lockFolderAgainstTheUser(FullFileSystem &fs)
{
	ASSERT_EQ(chmod(fs.folder.toLocal8Bit().constData(), 0555), 0);
	setModeOverride(false);
}
static void unlockFolder(FullFileSystem &fs)
{
	setModeOverride(true);
	ASSERT_EQ(chmod(fs.folder.toLocal8Bit().constData(), 0755), 0);
}

struct SaveFault {
	const char *name;
	void (*make)(FullFileSystem &);
	void (*undo)(FullFileSystem &);
	// A new file below Qt's write buffer reaches the disk only when the file is flushed, a large one while written.
	int newPrograms;
};

static const SaveFault saveFaults[] = {
	{"no byte left, small new file", fillCompletely, removeFiller, 5},
	{"no byte left, large new file", fillCompletely, removeFiller, 400},
	{"room for only part of the new file", leaveRoomForPartOfTheFile, removeFiller, 400},
	{"no inode left for the new file", useUpInodes, giveInodesBack, 5},
	{"read-only file system", makeReadOnly, makeWritable, 5},
	{"folder not writable by the user", lockFolderAgainstTheUser, unlockFolder, 5},
};

// The warning starts with `prefix` and goes on to name a reason.
static void expectWarningWithReason(const LogCapture &log, const std::string &prefix)
{
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, LOG_WARNING);
	const std::string &text = log.lines[0].text;
	ASSERT_EQ(text.substr(0, prefix.size()), prefix);
	const std::string reason = text.substr(prefix.size());
	EXPECT_NE(reason, "") << "the warning names no reason";
	EXPECT_NE(reason, "Unknown error") << "the warning names no reason";
}

TEST_F(FullFileSystem, FailedSaveKeepsTheOldFileReportsFailureAndWorksOnceTheFaultIsGone)
{
	const Config old = sampleConfig("Old", 3);
	for (const SaveFault &fault : saveFaults) {
		SCOPED_TRACE(fault.name);
		const Config next = sampleConfig("New", fault.newPrograms);
		removeAllFiles();
		ASSERT_TRUE(writeConfigFile(old, path()));
		const QByteArray before = readAll(path());

		fault.make(*this);
		{
			LogCapture log;
			EXPECT_FALSE(writeConfigFile(next, path()));
			expectWarningWithReason(log,
						"Could not save the configuration to '" + path().toStdString() + "': ");
		}
		fault.undo(*this);

		EXPECT_EQ(readAll(path()), before);
		EXPECT_EQ(filesOtherThanFiller(), QStringList{QStringLiteral("config.json")})
			<< "a partial file was left";
		Config loaded;
		readConfigFile(loaded, path());
		EXPECT_EQ(loaded, old);

		ASSERT_TRUE(writeConfigFile(next, path())) << "the same save must work once the fault is gone";
		Config reloaded;
		readConfigFile(reloaded, path());
		EXPECT_EQ(reloaded, next);
	}
}

TEST_F(FullFileSystem, UnreadableFileOnAFullFileSystemStaysAndTheMissingBackupIsReported)
{
	const QByteArray typo = "{\"enabled\": true, \"loadouts\": [{\"name\": \"Stream\",}]}";
	{
		QFile file(path());
		ASSERT_TRUE(file.open(QIODevice::WriteOnly));
		ASSERT_EQ(file.write(typo), typo.size());
	}
	fill(0);

	LogCapture log;
	Config config;
	readConfigFile(config, path());
	EXPECT_EQ(config, Config());
	EXPECT_EQ(readAll(path()), typo);
	EXPECT_EQ(filesOtherThanFiller(), QStringList{QStringLiteral("config.json")})
		<< "an empty or partial backup was left";
	expectWarningWithReason(log, "Configuration file '" + path().toStdString() +
					     "' could not be read, and no copy could be kept as '" +
					     path().toStdString() + ".bak': ");
}
