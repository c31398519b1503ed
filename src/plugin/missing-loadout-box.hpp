#pragma once

#include <string>

// Tells the user that the loadout named on the command line does not exist; returns when the box is closed.
void showMissingLoadoutBox(const std::string &name);
