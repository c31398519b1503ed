#include "config/config-file.hpp"
#include "config/config.hpp"
#include "log-capture.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

static Config namedConfig(const std::string &name, int programs)
{
	Config config;
	config.enabled = true;
	config.autoclose = programs % 2 == 0;
	config.currentLoadout = name;
	config.loadouts.push_back(Loadout{name, {}});
	for (int i = 0; i < programs; i++)
		config.loadouts[0].programs.push_back({"/home/streamer/" + name + "/" + std::to_string(i),
						       name + "-" + std::to_string(i), i % 2 == 0});
	return config;
}

static QByteArray savedText(const Config &config)
{
	return QJsonDocument(config.configToJson()).toJson(QJsonDocument::Indented);
}

static QByteArray readAll(const QString &path)
{
	QFile file(path);
	return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the stopped process holds a file open in the folder, which only a save in progress does.
static bool holdsFileIn(pid_t pid, const QString &folder)
{
	const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
	for (const QFileInfo &fd : QDir(fds).entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
		if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/')))
			return true;
	}
	return false;
}

static std::chrono::microseconds oneSaveTakes(const Config &config, const QString &path)
{
	const auto start = std::chrono::steady_clock::now();
	for (int i = 0; i < 5; i++)
		EXPECT_TRUE(writeConfigFile(config, path));
	return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 5;
}

// Kills and reaps the saver however the round ends, so no looping child outlives a failed assertion.
struct Saver {
	pid_t pid = -1;
	~Saver()
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
	}
};

TEST(KilledWhileSaving, ConfigJsonIsAlwaysOneWholeSave)
{
	QTemporaryDir folder;
	ASSERT_TRUE(folder.isValid());
	const QString path = folder.filePath(QStringLiteral("config.json"));
	// Different sizes, so a file mixed from the two cannot pass for either.
	const Config first = namedConfig("First", 1500);
	const Config second = namedConfig("Second", 1100);
	const QByteArray firstText = savedText(first);
	const QByteArray secondText = savedText(second);

	const std::chrono::microseconds saveTime = oneSaveTakes(first, path);
	std::random_device device;
	const unsigned seed = device();
	std::mt19937 random(seed);
	std::uniform_int_distribution<long> delay(0, 3 * saveTime.count());
	SCOPED_TRACE("seed " + std::to_string(seed));

	// At least 50 rounds, and more until enough kills have landed inside a save (most of a round is spent building
	// the text) and each of the two saves has been the last complete one at least once. A slow machine (two cores,
	// the sanitizers) needs many more rounds for the kills to land inside a save often enough.
	const int minimumRounds = 50, maximumRounds = 1500, wantedMidSave = 10;
	int rounds = 0, endedFirst = 0, endedSecond = 0, killedMidSave = 0, leftBehind = 0;
	const auto enough = [&] {
		return rounds >= minimumRounds && killedMidSave >= wantedMidSave && endedFirst > 0 && endedSecond > 0;
	};
	for (; !enough() && rounds < maximumRounds; rounds++) {
		SCOPED_TRACE("round " + std::to_string(rounds));
		Saver child;
		child.pid = fork();
		const pid_t saver = child.pid;
		ASSERT_GE(saver, 0);
		if (saver == 0) {
			for (;;) {
				writeConfigFile(second, path);
				writeConfigFile(first, path);
			}
		}
		std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
		// Stopped first, so what it holds open at the moment of the kill can be looked at.
		kill(saver, SIGSTOP);
		int status = 0;
		ASSERT_EQ(waitpid(saver, &status, WUNTRACED), saver);
		ASSERT_TRUE(WIFSTOPPED(status));
		if (holdsFileIn(saver, folder.path()))
			killedMidSave++;
		kill(saver, SIGKILL);
		ASSERT_EQ(waitpid(saver, &status, 0), saver);
		child.pid = -1;
		ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

		const QByteArray text = readAll(path);
		if (text == firstText)
			endedFirst++;
		else if (text == secondText)
			endedSecond++;
		else
			ADD_FAILURE() << "config.json holds " << text.size() << " bytes that are neither save ("
				      << firstText.size() << " or " << secondText.size() << ")";

		LogCapture log;
		Config loaded;
		readConfigFile(loaded, path);
		EXPECT_TRUE(loaded == first || loaded == second);
		EXPECT_EQ(log.texts(), std::vector<std::string>{});
		EXPECT_FALSE(QFile::exists(path + QStringLiteral(".bak")));
		// A kill between naming the new file and renaming it may leave it; it must never be config.json itself.
		for (const QString &name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
			if (name != QStringLiteral("config.json") && QFile::remove(folder.filePath(name)))
				leftBehind++;
	}
	std::printf("one save: %lld us; %d rounds: %d ended on the first save, %d on the second, %d killed mid-save, "
		    "%d left a temporary file\n",
		    static_cast<long long>(saveTime.count()), rounds, endedFirst, endedSecond, killedMidSave,
		    leftBehind);
	// Without these the kills did not land where the fault lies and the rounds above proved nothing.
	EXPECT_GT(endedFirst, 0);
	EXPECT_GT(endedSecond, 0);
	EXPECT_GE(killedMidSave, wantedMidSave);
}
