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

// Collects what the code under test logs while it lives, and puts the previous handler back afterwards.
class CapturedLog {
public:
	CapturedLog();
	~CapturedLog();
	CapturedLog(const CapturedLog &) = delete;
	CapturedLog &operator=(const CapturedLog &) = delete;

	// The lines whose text begins with prefix, in the order they were logged.
	std::vector<LogLine> startingWith(const std::string &prefix) const;

	std::vector<LogLine> lines;
	// Called with each line while the code that logs it is still inside that call.
	std::function<void(const LogLine &)> onLine;
};

// printf's rendering of a pointer, as the code under test logs handles.
std::string pointerText(const void *pointer);
