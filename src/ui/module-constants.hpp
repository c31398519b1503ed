/*
 * Declares string constants shared between sources, each needing exactly one definition.
 */
#pragma once

#include <string>

extern const std::string pluginVersion;
extern const std::string pluginAuthor;
extern const std::string projectUrl;
