#pragma once

class Config;
class QString;

// The file half of loadConfig and saveConfig, for a path already worked out.
void readConfigFile(Config &config, const QString &path);
bool writeConfigFile(const Config &config, const QString &path);
