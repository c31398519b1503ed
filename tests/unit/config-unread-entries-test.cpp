// A config.json that parses but holds what the model cannot read (a repeated key, of which only the last is read, or
// a value of another type, read as its default) is kept as a copy before anything can save over it.
#include "config/config-file.hpp"
#include "config/config.hpp"
#include "config/repeated-keys.hpp"
#include "log-capture.hpp"

#include <gtest/gtest.h>
#include <util/base.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An unopenable file and an empty one both give an empty array. The sample texts are not empty, so
// a missing copy cannot pass for a right one.
QByteArray readAll(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here leaves this helper but not the calling test.
void writeAll(const QString &path, const QByteArray &contents)
{
	QFile file(path);
	ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
	ASSERT_EQ(file.write(contents), contents.size());
}

// Each is a JSON object; unread tells whether the model would lose something of it.
struct Sample {
	const char *text;
	bool unread;
};

const Sample samples[] = {
	// Repeated keys where the model reads.
	{R"({"loadouts": [{"name": "Important", "programs": []}], "loadouts": [{"name": "Other"}]})", true},
	{R"({"enabled": true, "currentLoadout": "A", "enabled": false})", true},
	{R"({"loadouts": [{"name": "A", "name": "B", "programs": []}]})", true},
	{R"({"loadouts": [{"name": "A", "programs": [{"path": "/a", "executable": "x", "path": "/b"}]}]})", true},
	{R"({"loadouts": [{"name": "A"}, {"name": "B", "launchOn": [], "launchOn": ["streaming"]}]})", true},
	{R"({"n\u0061me": 1, "name": 2})", true},
	{R"({"loadouts": [{"programs": [{"delay": 1}, {"delay": 2, "d\u0065lay": 3}]}]})", true},
	{"\xEF\xBB\xBF{\"autoclose\": true, \"autoclose\": true}", true},
	{R"({"future": 1, "future": 2, "enabled": true})", true}, // whatever its name, in an object the model reads
	// Values of another type.
	{R"({"loadouts": [{"name": 42, "programs": []}]})", true},
	{R"({"loadouts": [{"name": "A", "programs": [{"path": "/a", "executable": "x", "delay": "5"}]}]})", true},
	{R"({"loadouts": [{"name": "A", "programs": [{"executable": "x", "arguments": ["--a"]}]}]})", true},
	{R"({"enabled": "true"})", true},
	{R"({"currentLoadout": null})", true},
	{R"({"loadouts": {"name": "A"}})", true},
	{R"({"loadouts": [{"name": "A"}, "B"]})", true},
	{R"({"loadouts": [{"name": "A", "programs": [{"executable": "x"}, 7]}]})", true},
	{R"({"loadouts": [{"name": "A", "launchOn": ["streaming", 1]}]})", true},
	{R"({"loadouts": [{"name": "A", "quitOnStop": 1}]})", true},
	{R"({"loadouts": [{"name": "A", "programs": [{"minimized": "no", "enabled": 0, "keepRunning": null}]}]})",
	 true},
	// What the model reads whole: unknown keys, and repeats in other objects.
	{"{}", false},
	{R"({"enabled": true, "currentLoadout": "A", "askToLaunch": false, "autoclose": true, "loadouts": []})", false},
	{R"({"extra": {"a": 1, "a": [{"b": 2, "b": 3}]}, "loadouts": [{"name": "A", "more": {"x": 1, "x": 2}}]})",
	 false},
	{R"({"loadouts": [{"name": "A", "programs": []}, {"name": "A", "programs": []}]})", false},
	{R"({"loadouts": [{"name": "A", "programs": [{"path": "/a", "executable": "x"}, {"path": "/a", "executable": "x"}]}]})",
	 false},
	{R"({"name": "loadouts", "x": "\"loadouts\": 1", "y": "{\"a\":1,\"a\":2}"})", false},
	{R"({"loadouts": [{"name": "A", "launchOn": ["streaming", "someday"], "quitOnStop": true,
	     "programs": [{"path": "/a", "executable": "x", "minimized": true, "arguments": "-v", "name": "X",
	     "delay": 5000, "enabled": false, "keepRunning": true}]}]})",
	 false},
	{R"({"deep": [[[[[[[[[[{"a": 1, "a": 1}]]]]]]]]]], "loadouts": [[], 1, null, true, "s"]})", true},
};

// Works on the raw bytes, since a parsed object has already dropped all but one of the repeated
// keys.
bool repeats(const char *text)
{
	return hasRepeatedKeys(QByteArray(text));
}

// Works on the parsed object and so sees only the value that survived a repeated key. This is why
// a file needs both checks.
bool wrongTypes(const char *text)
{
	return !Config::readsEveryValue(QJsonDocument::fromJson(QByteArray(text)).object());
}

class ConfigUnreadEntries : public ::testing::Test {
protected:
	QTemporaryDir folder;
	QString path() const { return folder.filePath("config.json"); }
};

} // namespace

TEST(UnreadEntries, RepeatedKeysAndValuesOfAnotherTypeAreFoundWhereTheModelReads)
{
	for (const Sample &sample : samples) {
		SCOPED_TRACE(sample.text);
		// Makes sure that a sample is valid JSON. Text that does not parse would turn into an
		// empty object and say nothing about unread values.
		ASSERT_TRUE(QJsonDocument::fromJson(QByteArray(sample.text)).isObject());
		EXPECT_EQ(repeats(sample.text) || wrongTypes(sample.text), sample.unread);
	}
	// Each check finds its own kind of loss only: a repeated key whose values are both arrays has
	// no wrong type, and a number as a name is no repeat.
	EXPECT_TRUE(repeats(R"({"loadouts": [], "loadouts": []})"));
	EXPECT_FALSE(wrongTypes(R"({"loadouts": [], "loadouts": []})"));
	EXPECT_FALSE(repeats(R"({"loadouts": [{"name": 42}]})"));
	EXPECT_TRUE(wrongTypes(R"({"loadouts": [{"name": 42}]})"));
}

TEST_F(ConfigUnreadEntries, AFileWithEntriesThatCouldNotBeReadIsKeptAsACopyAndReadAsEver)
{
	for (const Sample &sample : samples) {
		SCOPED_TRACE(sample.text);
		// Without this, a copy kept for an earlier sample would push the next one to .bak.2 and
		// would fail the samples that expect no copy.
		QFile::remove(path() + ".bak");
		const QByteArray contents(sample.text);
		writeAll(path(), contents);
		LogCapture log;
		Config config;
		readConfigFile(config, path());

		// Built straight from the parsed text, so the check for unread entries must not change
		// what is loaded. The notice about the copy does not count in the equality.
		Config expected;
		expected.configFromJson(QJsonDocument::fromJson(contents).object());
		EXPECT_EQ(config, expected) << "the model is read as it was before";
		EXPECT_EQ(readAll(path()), contents);
		// With a copy kept, or none needed, the file may be saved over: fileNotice and
		// keepFileAsItIs are for the case where it must stay.
		EXPECT_TRUE(config.fileNotice.empty());
		EXPECT_FALSE(config.keepFileAsItIs);
		if (!sample.unread) {
			EXPECT_TRUE(log.lines.empty());
			EXPECT_FALSE(QFile::exists(path() + ".bak"));
			EXPECT_TRUE(config.copyNotice.empty());
			continue;
		}
		EXPECT_EQ(readAll(path() + ".bak"), contents);
		EXPECT_EQ(log.lines,
			  (std::vector<LogLine>{
				  {LOG_WARNING, "Configuration file '" + path().toStdString() +
							"' had entries that could not be read; kept a copy as '" +
							path().toStdString() + ".bak'"}}));
		EXPECT_EQ(config.copyNotice, "config.json had entries that could not be read; a copy was kept as " +
						     path().toStdString() + ".bak.");
		// This save replaces the file whose entries were lost, which makes the copy the only place
		// that still holds them.
		EXPECT_TRUE(writeConfigFile(config, path()));
		EXPECT_EQ(readAll(path() + ".bak"), contents) << "a save leaves the copy as it was";
	}
}

TEST_F(ConfigUnreadEntries, TheSameBytesAreKeptOnceAndOtherBytesGetTheNextFreeName)
{
	const QByteArray first = R"({"loadouts": [{"name": "Important"}], "loadouts": []})";
	const QByteArray second = R"({"loadouts": [{"name": 42}]})";
	const struct {
		QByteArray contents;
		const char *copy;
		QStringList files;
	} steps[] = {
		{first, ".bak", {"config.json", "config.json.bak"}},
		{first, ".bak", {"config.json", "config.json.bak"}},
		{second, ".bak.2", {"config.json", "config.json.bak", "config.json.bak.2"}},
		{first, ".bak", {"config.json", "config.json.bak", "config.json.bak.2"}},
	};
	for (const auto &step : steps) {
		SCOPED_TRACE(step.contents.toStdString());
		writeAll(path(), step.contents);
		LogCapture log;
		Config config;
		readConfigFile(config, path());
		const QString copy = path() + QString::fromUtf8(step.copy);
		EXPECT_EQ(readAll(copy), step.contents);
		EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files, QDir::Name), step.files);
		EXPECT_EQ(config.copyNotice, "config.json had entries that could not be read; a copy was kept as " +
						     copy.toStdString() + ".");
	}
}

TEST_F(ConfigUnreadEntries, WhenNoCopyCanBeKeptTheFileStaysAsItIs)
{
	const QByteArray contents = R"({"loadouts": [{"name": "Important"}], "loadouts": []})";
	writeAll(path(), contents);
	// Mode 0555 forbids new files in the folder but lets other users enter and list it, which the
	// child needs after changing its user.
	ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 0555), 0);

	// Root writes anywhere; the load runs as an unprivileged user so the folder is really read-only to it.
	const pid_t pid = fork();
	if (pid == 0) {
		// An ordinary user needs no change of identity and goes straight on. The 100 lies outside
		// the sums 0 to 15 that the checks below can give.
		if (geteuid() == 0 && setuid(65534) != 0)
			_exit(100);
		LogCapture log;
		Config config;
		readConfigFile(config, path());
		const bool notice = config.fileNotice ==
					    "config.json had entries that could not be read, and no copy of "
					    "it could be kept; it stays as it is until OBS restarts." &&
				    config.copyNotice.empty();
		// The list is empty because the later "loadouts" wins and it holds nothing. The model is
		// thus loaded as usual, and only saving is blocked.
		const bool read = config.loadouts.empty() && config.keepFileAsItIs;
		const bool refused = !writeConfigFile(config, path());
		// Two lines are expected, first the read's warning and then the refused save's. The
		// system's reason after the colon is left out of the comparison.
		const bool logged = log.lines.size() == 2 &&
				    log.lines[0].text.rfind("Configuration file '" + path().toStdString() +
								    "' had entries that could not be read, and no copy "
								    "could be kept as '" +
								    path().toStdString() + ".bak': ",
							    0) == 0;
		// The child reports through its exit status, as expectations failing in it would be lost
		// to the parent. _exit also keeps it from running the fixture's cleanup.
		_exit((notice ? 1 : 0) | (read ? 2 : 0) | (refused ? 4 : 0) | (logged ? 8 : 0));
	}
	int status = 0;
	waitpid(pid, &status, 0);
	// Restored before the checks, so that the fixture can delete the folder whatever they find.
	chmod(folder.path().toLocal8Bit().constData(), 0700);
	// All four bits together give 15. A child that was killed has no exit status and counts as -1.
	EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 15)
		<< "1 = notice, 2 = read and kept as it is, 4 = save refused, 8 = warnings, 100 = no user";
	EXPECT_EQ(readAll(path()), contents);
	EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"config.json"});
}
