#pragma once

#include "locale/keyed-text.hpp"

#include <vector>

class Config;
class QString;

// The file half of loadConfig and saveConfig, for a path already worked out.
void readConfigFile(Config &config, const QString &path);
bool writeConfigFile(const Config &config, const QString &path);

// The patterns of the notices reading leaves in Config::fileNotice and copyNotice, which are English.
const std::vector<KeyedText> &configNoticeTexts();
