#include "host-fixture.hpp"

#include <QDir>
#include <QFile>

#include <obs-module.h>
#include <obs.h>

#include <dlfcn.h>

static QString configPathOf(obs_module_t *module)
{
	char *path = obs_module_get_config_path(module, "");
	const QString text = QString::fromUtf8(path);
	bfree(path);
	return text;
}

TEST_F(HostTest, LoadsReportsItsVersionAndMakesItsFolderWithoutWritingConfig)
{
	startLibobs({});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(obs_get_module("quickmuster"), module);
	EXPECT_STREQ(obs_get_module_file_name(module), "quickmuster.so");

	using VersionEntry = uint32_t (*)();
	const auto version = reinterpret_cast<VersionEntry>(dlsym(obs_get_module_lib(module), "obs_module_ver"));
	ASSERT_NE(version, nullptr);
	EXPECT_EQ(version(), LIBOBS_API_VER);
	// The headers built against and the libobs running here are the same release.
	EXPECT_EQ(version(), obs_get_version());

	// libobs names the folder after the module file and leaves creating it to the module.
	EXPECT_EQ(configPathOf(module), moduleConfigFolder());
	EXPECT_FALSE(QDir(moduleConfigFolder()).exists());

	ASSERT_TRUE(initModule(module));
	EXPECT_TRUE(QDir(moduleConfigFolder()).exists());
	EXPECT_EQ(QDir(moduleConfigFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
		  QStringList());

	// Without a loadout on the command line and with the plug-in off, nothing is shown.
	EXPECT_TRUE(boxes.seen.empty());
	EXPECT_EQ(visibleWindows(), QStringList());
	EXPECT_EQ(loadLog(), refusedByTheMissingFrontEnd());

	shutdownLibobs();
	EXPECT_FALSE(QFile::exists(moduleConfigFolder() + QStringLiteral("config.json")));
}

// The menu entry is registered before the configuration is read, and a file that is not a JSON object is kept.
TEST_F(HostTest, UnreadableConfigIsKeptAfterTheMenuEntryIsRegistered)
{
	const QByteArray original = "{\"loadouts\": [ {\"name\": \"Stream\"";
	ASSERT_TRUE(QDir().mkpath(moduleConfigFolder()));
	QFile file(moduleConfigFolder() + QStringLiteral("config.json"));
	ASSERT_TRUE(file.open(QIODevice::WriteOnly));
	file.write(original);
	file.close();

	startLibobs({});
	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	ASSERT_TRUE(initModule(module));
	shutdownLibobs();

	const std::string path = (moduleConfigFolder() + QStringLiteral("config.json")).toStdString();
	std::vector<std::string> expected = refusedByTheMissingFrontEnd();
	expected.push_back("Configuration file '" + path + "' could not be read; kept a copy as '" + path + ".bak'");
	EXPECT_EQ(loadLog(), expected);
	for (const QString &name : {QStringLiteral("config.json"), QStringLiteral("config.json.bak")}) {
		QFile kept(moduleConfigFolder() + name);
		ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name.toStdString();
		EXPECT_EQ(kept.readAll(), original) << name.toStdString();
	}
	EXPECT_TRUE(boxes.seen.empty());
}
