#pragma once

#include <string>
#include <vector>

struct LogLine {
	int level;
	std::string text;

	bool operator==(const LogLine &other) const { return level == other.level && text == other.text; }
};

// Collects what the code under test hands to libobs's blog while it lives, and restores the previous handler.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	std::vector<LogLine> lines;
	std::vector<std::string> texts() const;
};
