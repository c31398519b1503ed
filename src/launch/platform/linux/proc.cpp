// The /proc reader: process stat lines, command lines, the interpreter lines of scripts, and whose processes they are.
#include "launch/platform/linux/backend.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

namespace platform {

namespace {

// Enough for argv[0] and argv[1] of any process; longer command lines are cut, which loses nothing we look at.
constexpr size_t bufferSize = 2 * PATH_MAX + 2;

// Reads the file at path (relative to directory) into buffer; -1 when it cannot be read (the process went away, or no
// access). One read is enough: procfs hands over a whole stat line, and as much of a command line as fits, at once, so
// a second read would only report the end.
ssize_t readStart(int directory, const char *path, char *buffer, size_t size)
{
	const int fd = openat(directory, path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	const ssize_t count = nix::retryOnSignal([&] { return read(fd, buffer, size); });
	close(fd);
	return count;
}

bool isProcessEntry(const dirent *entry)
{
	if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
		return false;
	for (const char *c = entry->d_name; *c; c++) {
		if (*c < '0' || *c > '9')
			return false;
	}
	return true;
}

std::string_view fileName(std::string_view path)
{
	const size_t slash = path.rfind('/');
	return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The "#!" line of a script: the interpreter and the one argument the kernel passes along with it, if any.
struct InterpreterLine {
	std::string interpreter;
	std::string argument;
};

// Reads the interpreter line of the file at path; false when the file is not a "#!" script. Only a regular file is
// read, opened without blocking, so that an argument naming a FIFO or a device cannot stall the caller.
bool readInterpreterLine(const std::string &path, InterpreterLine &line)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if (fd < 0)
		return false;
	// The kernel reads no more than this of the line either.
	char head[256];
	ssize_t count = -1;
	if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
		count = nix::retryOnSignal([&] { return read(fd, head, sizeof(head)); });
	close(fd);
	if (count < 2 || head[0] != '#' || head[1] != '!')
		return false;

	// As the kernel splits it: blanks, the interpreter up to the next blank, blanks, and the rest of the line as
	// one argument without its trailing blanks.
	std::string_view text(head + 2, static_cast<size_t>(count - 2));
	text = text.substr(0, text.find('\n'));
	const auto blank = [](char c) { return c == ' ' || c == '\t'; };
	const auto skipBlanks = [&](std::string_view &rest) {
		while (!rest.empty() && blank(rest.front()))
			rest.remove_prefix(1);
	};
	skipBlanks(text);
	size_t end = 0;
	while (end < text.size() && !blank(text[end]))
		end++;
	line.interpreter.assign(text.substr(0, end));
	text.remove_prefix(end);
	skipBlanks(text);
	while (!text.empty() && (blank(text.back()) || text.back() == '\r'))
		text.remove_suffix(1);
	line.argument.assign(text);
	return !line.interpreter.empty();
}

// Whether the process runs the script named by its argument at index, read at the path given (1 or 2): started from its
// "#!" line, the kernel runs the interpreter with the line's argument, if any, then the script's path. An editor or a
// viewer given the script's path is not running it. "#!/usr/bin/env NAME" hands over to NAME, which then sees the
// script as argv[1].
bool runsScript(std::string_view first, std::string_view second, size_t index, const std::string &script)
{
	InterpreterLine line;
	if (script.empty() || !readInterpreterLine(script, line))
		return false;
	const std::string_view program = fileName(first);
	if (index == 2)
		return !line.argument.empty() && second == line.argument && program == fileName(line.interpreter);
	if (line.argument.empty())
		return program == fileName(line.interpreter);
	return fileName(line.interpreter) == "env" && program == fileName(line.argument);
}

class ProcDirectory {
public:
	ProcDirectory() : dir(opendir("/proc")) {}
	~ProcDirectory()
	{
		if (dir)
			closedir(dir);
	}
	ProcDirectory(const ProcDirectory &) = delete;
	ProcDirectory &operator=(const ProcDirectory &) = delete;

	bool isOpen() const { return dir != nullptr; }
	// The next process's folder name (its id), or null at the end.
	const char *next()
	{
		while (const dirent *entry = readdir(dir)) {
			if (isProcessEntry(entry))
				return entry->d_name;
		}
		return nullptr;
	}
	// For paths relative to /proc, which spare the kernel the walk from the root for every file.
	int fd() const { return dirfd(dir); }

private:
	DIR *dir;
};

// "PID/file" for a process's folder name as next() gives it, or "/proc/PID/file" (at most ten digits either way).
struct EntryPath {
	EntryPath(const char *process, const char *file)
	{
		const size_t length = std::strlen(process);
		std::memcpy(text, process, length);
		text[length] = '/';
		std::strcpy(text + length + 1, file);
	}
	char text[32];
};

// Picks the fields out of a stat line in buffer (NUL-terminated); false when it is cut short.
bool parseStat(const char *buffer, nix::StatFields &fields)
{
	// The command name in parentheses may itself hold spaces and parentheses; the fields follow the last ')'.
	const char *close = std::strrchr(buffer, ')');
	if (!close)
		return false;
	const char *cursor = close + 1;
	// Field 3 is the state, a letter; from field 4 on they are numbers, of which only those asked for are
	// converted.
	for (int field = 3; field <= 22; field++) {
		while (*cursor == ' ')
			cursor++;
		if (!*cursor)
			return false;
		if (field != 4 && field != 6 && field != 22) {
			while (*cursor && *cursor != ' ')
				cursor++;
			continue;
		}
		char *end;
		const unsigned long long value = std::strtoull(cursor, &end, 10);
		if (end == cursor)
			return false;
		cursor = end;
		if (field == 4)
			fields.parentId = static_cast<pid_t>(value);
		else if (field == 6)
			fields.sessionId = static_cast<pid_t>(value);
		else
			fields.started = value;
	}
	return true;
}

// False when the process is gone.
bool readStatAt(int directory, const char *path, nix::StatFields &fields)
{
	char buffer[1024];
	const ssize_t length = readStart(directory, path, buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return false;
	buffer[length] = '\0';
	return parseStat(buffer, fields);
}

// Whether the process's real user is user (the first field of the "Uid:" line); false when it is gone.
bool ownedBy(int directory, const char *process, uid_t user)
{
	char buffer[1024];
	const ssize_t length = readStart(directory, EntryPath(process, "status").text, buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return false;
	buffer[length] = '\0';
	const char *line = std::strstr(buffer, "\nUid:");
	if (!line)
		return false;
	char *end;
	const unsigned long real = std::strtoul(line + 5, &end, 10);
	return end != line + 5 && static_cast<uid_t>(real) == user;
}

} // namespace

namespace nix {

bool readStat(pid_t pid, StatFields &fields)
{
	char path[32];
	std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
	return readStatAt(AT_FDCWD, path, fields);
}

bool hasCommandLine(pid_t pid)
{
	char path[32];
	std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
	char first;
	return readStart(AT_FDCWD, path, &first, 1) == 1;
}

bool readCommandLine(pid_t pid, std::vector<std::string> &words)
{
	char path[32];
	std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	std::string text;
	char buffer[4096];
	ssize_t count;
	while ((count = retryOnSignal([&] { return read(fd, buffer, sizeof(buffer)); })) > 0)
		text.append(buffer, static_cast<size_t>(count));
	close(fd);
	if (count < 0 || text.empty())
		return false;
	// Each word ends in a NUL; a program that rewrote its command line may leave the last one without.
	words.clear();
	for (size_t start = 0; start < text.size();) {
		const size_t end = std::min(text.find('\0', start), text.size());
		words.emplace_back(text, start, end - start);
		start = end + 1;
	}
	return true;
}

bool ownedByRealUser(pid_t pid)
{
	char process[24];
	std::snprintf(process, sizeof(process), "/proc/%d", static_cast<int>(pid));
	return ownedBy(AT_FDCWD, process, getuid());
}

bool readAllStats(std::vector<ProcessRecord> &records, bool ownOnly)
{
	ProcDirectory proc;
	if (!proc.isOpen())
		return false;
	records.clear();
	const uid_t user = getuid();
	while (const char *process = proc.next()) {
		StatFields fields;
		if (!readStatAt(proc.fd(), EntryPath(process, "stat").text, fields) ||
		    (ownOnly && !ownedBy(proc.fd(), process, user)))
			continue;
		records.push_back({static_cast<ProcessId>(std::strtoul(process, nullptr, 10)),
				   static_cast<ProcessId>(fields.parentId), static_cast<ProcessId>(fields.sessionId),
				   fields.started});
	}
	return true;
}

bool commandNamed(ProcessId id, const std::string_view *words, size_t count,
		  const std::function<bool(ProcessId id, std::string_view name)> &matches,
		  const std::function<std::string(std::string_view argument)> &scriptAt)
{
	// A name is never empty: an argument of "" or ending in '/' names no file.
	const std::string_view firstName = fileName(words[0]);
	if (!firstName.empty() && matches(id, firstName))
		return true;
	for (size_t index = 1; index < count && index < 3; index++) {
		const std::string_view scriptName = fileName(words[index]);
		if (!scriptName.empty() && matches(id, scriptName) &&
		    runsScript(words[0], words[1], index, scriptAt(words[index])))
			return true;
	}
	return false;
}

bool anyCommandNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches)
{
	ProcDirectory proc;
	if (!proc.isOpen())
		return false;
	const uid_t user = getuid();
	char buffer[bufferSize + 1];
	while (const char *process = proc.next()) {
		const ssize_t length = readStart(proc.fd(), EntryPath(process, "cmdline").text, buffer, bufferSize);
		// Zombies and kernel threads have an empty command line: they run nothing.
		if (length <= 0)
			continue;
		buffer[length] = '\0';

		// The first three arguments, each cut where the buffer ends; a cut-off argument is not a whole path.
		std::string_view arguments[3];
		size_t count = 0;
		for (size_t offset = 0; count < 3 && offset < static_cast<size_t>(length); count++) {
			arguments[count] = std::string_view(buffer + offset);
			offset += arguments[count].size() + 1;
			if (offset > static_cast<size_t>(length))
				break;
		}
		if (count == 0)
			continue;

		// A relative script path is the process's own, from its working directory.
		const auto scriptAt = [process](std::string_view argument) {
			return argument.front() == '/'
				       ? std::string(argument)
				       : "/proc/" + std::string(process) + "/cwd/" + std::string(argument);
		};
		// Another user's program of the same name is theirs to run.
		if (commandNamed(static_cast<ProcessId>(std::strtoul(process, nullptr, 10)), arguments, count, matches,
				 scriptAt) &&
		    ownedBy(proc.fd(), process, user))
			return true;
	}
	return false;
}

} // namespace nix

} // namespace platform
