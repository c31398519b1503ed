#pragma once

#include <chrono>
#include <string>
#include <vector>

struct ChildResult {
	bool exitedCleanly = false; // ran to its end within the limit and exited with 0
	std::string output;         // its standard output
};

// Runs the program with the arguments and collects its standard output; kills it when it outlives limit.
ChildResult runCaptured(const std::vector<std::string> &arguments, std::chrono::milliseconds limit);
