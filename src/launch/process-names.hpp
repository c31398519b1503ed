#pragma once

// Whether processes of given image names run, private to launch/: isProcessRunning (launch.hpp) asks for one name,
// runningAmong for many.
#include <string>
#include <unordered_set>
#include <vector>

// Which of the names isProcessRunning would find running, returned as given: a look over many entries passes over
// the process list once, and once more for each name found.
std::unordered_set<std::string> runningAmong(const std::vector<std::string> &executables);
