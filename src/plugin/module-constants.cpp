#include "module-constants.hpp"

// Defined in one translation unit, in this order, so versionText is composed after the two parts it uses.
const std::string pluginVersion = "2.1";
const std::string pluginAuthor = "Morvane";
const std::string projectUrl = "https://quickmuster.org";
const std::string versionText = "Version " + pluginVersion + " by " + pluginAuthor;
const std::string settingsWindowTitle = "Quickmuster Settings";
