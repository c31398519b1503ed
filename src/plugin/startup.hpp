#pragma once

#include <string>

// The start-up decision, made once the configuration is loaded; commandLineLoadout is empty when none was given.
void runStartupDecision(const std::string &commandLineLoadout);
