#include "host-fixture.hpp"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <obs-module.h>
#include <obs.h>

#include <windows.h>

TEST_F(DllHostTest, LoadsIntoOBSsOwnLibobsAndReportsTheAPIItWasBuiltFor)
{
	startLibobs({});
	// The real thing: OBS's MSVC-built libobs, of a newer API than the headers the module was built against.
	EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("windows"));
	EXPECT_EQ(obs_get_version() >> 16, (31u << 8) | 1u) << obs_get_version_string();

	obs_module_t *module = openModule();
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(obs_get_module("quickmuster"), module);
	EXPECT_STREQ(obs_get_module_file_name(module), "quickmuster.dll");
	using VersionEntry = uint32_t (*)();
	const auto version = reinterpret_cast<VersionEntry>(reinterpret_cast<void (*)()>(
		GetProcAddress(static_cast<HMODULE>(obs_get_module_lib(module)), "obs_module_ver")));
	ASSERT_NE(version, nullptr);
	// Built against OBS 30.1.2's headers: MAKE_SEMANTIC_VERSION(30, 1, 2).
	EXPECT_EQ(version(), 0x1E010002u);

	ASSERT_TRUE(initModule(module));
	// The menu entry goes to the front end without a word in the log; with no configuration nothing else happens.
	EXPECT_EQ(loadLog(), std::vector<std::string>());
	EXPECT_TRUE(boxes.seen.empty());
	EXPECT_EQ(windowsTitled(QStringLiteral("Quickmuster Settings")).size(), 0u);
	EXPECT_TRUE(QDir(moduleConfigFolder()).exists());

	shutdownLibobs();
	EXPECT_FALSE(QFile::exists(configFile()));
}
