// The files in the plug-in's configuration folder, made through libobs and the built module as inside OBS: what
// Quickmuster makes there is the user's alone (launched.json names programs and their arguments), what the user made
// keeps its mode, and a config.json the user links elsewhere is still written where it points.
#include "ui-fixture.hpp"

#include "config/launched-file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString &path)
{
	struct stat info;
	return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// With the usual mask, which would leave a file made without care readable by everyone.
class ConfigFiles : public UiTest {
protected:
	void SetUp() override
	{
		UiTest::SetUp();
		savedMask = umask(022);
	}
	void TearDown() override
	{
		umask(savedMask);
		UiTest::TearDown();
	}

	mode_t savedMask = 0;
};

} // namespace

TEST_F(ConfigFiles, WhatQuickmusterMakesIsTheUsersAlone)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const QString folder = QFileInfo(file).absolutePath();
	ASSERT_FALSE(QFileInfo::exists(folder));

	config.addDefaultLoadout();
	ASSERT_TRUE(config.saveConfig());
	EXPECT_EQ(modeOf(folder), 0700u);
	EXPECT_EQ(modeOf(file), 0600u);
	ASSERT_TRUE(writeLaunchedFile(moduleConfigFilePath("launched.json"), {LaunchedRecord()}));
	EXPECT_EQ(modeOf(folder + QStringLiteral("/launched.json")), 0600u);
}

TEST_F(ConfigFiles, WhatTheUserMadeKeepsItsModeAndALinkedConfigIsFollowed)
{
	const QString file = moduleConfigFile();
	ASSERT_FALSE(file.isEmpty());
	const QString folder = QFileInfo(file).absolutePath();
	ASSERT_TRUE(QDir().mkpath(folder));
	ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0750), 0);
	config.addDefaultLoadout();
	ASSERT_TRUE(config.saveConfig());
	EXPECT_EQ(modeOf(folder), 0750u) << "a folder the user made";

	ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0640), 0);
	config.currentLoadout = "Stream";
	ASSERT_TRUE(config.saveConfig());
	EXPECT_EQ(modeOf(file), 0640u);

	// Kept with the user's other settings: the link stays, and the file it names is written, in its own mode.
	const QString kept = makeFile(QStringLiteral("dotfiles-config.json"));
	ASSERT_EQ(chmod(QFile::encodeName(kept).constData(), 0644), 0);
	ASSERT_TRUE(QFile::remove(file));
	ASSERT_TRUE(QFile::link(kept, file));
	config.currentLoadout = "Linked";
	ASSERT_TRUE(config.saveConfig());
	EXPECT_TRUE(QFileInfo(file).isSymLink());
	QFile written(kept);
	ASSERT_TRUE(written.open(QIODevice::ReadOnly));
	EXPECT_TRUE(written.readAll().contains("\"Linked\""));
	EXPECT_EQ(modeOf(kept), 0644u);
}
