#pragma once

#include "config/config.hpp"

#include <string>

// A loadout of count programs in folders and with names as a streamer's tools would have them.
Loadout sampleLoadout(const std::string &name, int count);

// Writes the configuration as the plug-in saves it, to folder/config.json; false when it could not.
bool writeConfigJson(const Config &config, const std::string &folder);
