/*
 * Checks the in-memory model by itself: the defaults, looking up, adding and removing loadouts,
 * and equality. The tests build short lists of named loadouts with withLoadouts, change them
 * through Config's methods, and compare the order and names that remain with names. Names are
 * matched byte for byte throughout.
 */
#include "config/config.hpp"

#include <gtest/gtest.h>

static std::vector<std::string> names(const Config &config)
{
	std::vector<std::string> result;
	for (const Loadout &loadout : config.loadouts)
		result.push_back(loadout.name);
	return result;
}

static Config withLoadouts(const std::vector<std::string> &loadoutNames)
{
	Config config;
	for (const std::string &name : loadoutNames)
		config.loadouts.push_back(Loadout{name, {}});
	return config;
}

TEST(ConfigModel, FreshConfigHoldsTheDefaults)
{
	const Config config;
	EXPECT_FALSE(config.enabled);
	EXPECT_TRUE(config.askToLaunch);
	EXPECT_FALSE(config.autoclose);
	EXPECT_TRUE(config.currentLoadout.empty());
	EXPECT_TRUE(config.loadouts.empty());
	// Two calls must give the same object, not equal copies.
	EXPECT_EQ(&Config::instance(), &Config::instance());
}

TEST(ConfigModel, FindsByExactCaseSensitiveBytes)
{
	// The length is given for the name with a zero byte, because the literal alone would end at
	// that byte and become "Nu". The lookup of "Nu" must then find nothing.
	Config config = withLoadouts({"Default", "", "Stream", std::string("Nu\0l", 4)});
	config.loadouts[2].programs.push_back({"/apps", "chat", false});

	struct {
		std::string name;
		int index;
	} const cases[] = {
		{"Default", 0}, {"default", -1}, {"Default ", -1}, {" Default", -1},
		{"", 1},        {"Stream", 2},   {"Strea", -1},    {std::string("Nu\0l", 4), 3},
		{"Nu", -1},     {"DEFAULT", -1}, {"Stream\n", -1},
	};
	for (const auto &test : cases) {
		Loadout *found = config.findLoadout(test.name);
		if (test.index < 0)
			EXPECT_EQ(found, nullptr) << "'" << test.name << "'";
		else
			EXPECT_EQ(found, &config.loadouts[test.index]) << "'" << test.name << "'";
	}

	EXPECT_EQ(withLoadouts({"A"}).findLoadout(""), nullptr);
	config.findLoadout("Stream")->programs[0].minimized = true;
	EXPECT_TRUE(config.loadouts[2].programs[0].minimized);
}

TEST(ConfigModel, AddLoadoutRefusesANamePresentAlready)
{
	Config config = withLoadouts({"Default"});
	EXPECT_TRUE(config.addLoadout("Stream"));
	EXPECT_FALSE(config.addLoadout("Stream"));
	EXPECT_TRUE(config.addLoadout("stream"));
	EXPECT_FALSE(config.addLoadout("Default"));
	EXPECT_TRUE(config.addLoadout(""));
	EXPECT_FALSE(config.addLoadout(""));
	EXPECT_EQ(names(config), (std::vector<std::string>{"Default", "Stream", "stream", ""}));
	EXPECT_TRUE(config.loadouts[1].programs.empty());
}

// Unlike addLoadout, this makes no check for a name already present. A lookup then gives the first
// of the two.
TEST(ConfigModel, AddDefaultLoadoutAppendsWithoutLooking)
{
	Config config = withLoadouts({"Default"});
	config.loadouts[0].programs.push_back({"/a", "b", false});
	config.addDefaultLoadout();
	EXPECT_EQ(names(config), (std::vector<std::string>{"Default", "Default"}));
	EXPECT_TRUE(config.loadouts[1].programs.empty());
	EXPECT_EQ(config.findLoadout("Default"), &config.loadouts[0]);
}

TEST(ConfigModel, RemoveLoadoutRemovesEveryMatchAndKeepsTheOrder)
{
	Config config = withLoadouts({"A", "B", "A", "C"});
	config.currentLoadout = "A";
	config.removeLoadout("X");
	EXPECT_EQ(names(config), (std::vector<std::string>{"A", "B", "A", "C"}));
	config.removeLoadout("a");
	EXPECT_EQ(names(config), (std::vector<std::string>{"A", "B", "A", "C"}));
	config.removeLoadout("A");
	EXPECT_EQ(names(config), (std::vector<std::string>{"B", "C"}));
	// Removal leaves the current name alone, even when no loadout of that name remains.
	EXPECT_EQ(config.currentLoadout, "A");
}

TEST(ConfigModel, RemoveLoadoutByTheNameOfAnElementOfTheList)
{
	Config config = withLoadouts({"A", "B", "A", "C", "A"});
	// The argument is a string inside the list being changed. If a removal compared against it
	// while elements move, slot 0 would come to hold "B" partway through and the wrong loadouts
	// would go.
	config.removeLoadout(config.loadouts[0].name);
	EXPECT_EQ(names(config), (std::vector<std::string>{"B", "C"}));
}

TEST(ConfigModel, EqualityComparesEveryField)
{
	Config base = withLoadouts({"A"});
	base.loadouts[0].programs.push_back({"/p", "e", false});
	EXPECT_EQ(base, base);

	// Each change starts from a new copy of base, so that one differing field alone must make the
	// two unequal.
	Config changed = base;
	changed.loadouts[0].programs[0].minimized = true;
	EXPECT_FALSE(changed == base);
	changed = base;
	changed.autoclose = true;
	EXPECT_FALSE(changed == base);
	changed = base;
	changed.currentLoadout = "A";
	EXPECT_FALSE(changed == base);
	changed = base;
	changed.loadouts.push_back(Loadout{"A", {}});
	EXPECT_FALSE(changed == base);
}
