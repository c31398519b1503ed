#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct LogLine {
	int level;
	std::string text;

	bool operator==(const LogLine &other) const { return level == other.level && text == other.text; }
};

// How GoogleTest shows a line in a failure message.
inline void PrintTo(const LogLine &line, std::ostream *out)
{
	*out << line.level << " \"" << line.text << "\"";
}

// Collects what the code under test hands to libobs's blog while it lives, and restores the previous handler.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	LogCapture(const LogCapture &) = delete;
	LogCapture &operator=(const LogCapture &) = delete;

	std::vector<LogLine> lines;
	std::vector<std::string> texts() const;
	// Called with each line while the code that logs it is still inside that call.
	std::function<void(const LogLine &)> onLine;
};

// printf's rendering of a pointer, as the code under test logs handles.
std::string pointerText(const void *pointer);
