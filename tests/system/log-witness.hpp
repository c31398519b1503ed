#pragma once

#include <functional>
#include <string>
#include <vector>

// Looks at the world at the moment each log line is written, for tests of when a line comes: the line and what look
// said then are recorded, and the line goes on to the handler that was there before (the fixture's capture).
class LogWitness {
public:
	explicit LogWitness(std::function<std::string()> look);
	~LogWitness();
	LogWitness(const LogWitness &) = delete;
	LogWitness &operator=(const LogWitness &) = delete;

	struct Seen {
		std::string line;
		std::string then;
	};
	std::vector<Seen> seen;
	// What look said when the line was written; empty when no such line came.
	std::string when(const std::string &line) const;

	std::function<std::string()> look;
};
