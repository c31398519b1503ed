#include "platform-nix-proc.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Enough for argv[0] and argv[1] of any process; longer command lines are cut, which loses nothing we look at.
constexpr size_t bufferSize = 2 * PATH_MAX + 2;

// Fills buffer from the start of the file; -1 when it cannot be read (the process went away, or no access).
ssize_t readPrefix(const char *path, char *buffer, size_t size)
{
	const int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	size_t total = 0;
	while (total < size) {
		const ssize_t count = read(fd, buffer + total, size - total);
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0) {
			close(fd);
			return -1;
		}
		if (count == 0)
			break;
		total += static_cast<size_t>(count);
	}
	close(fd);
	return static_cast<ssize_t>(total);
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

// The kernel starts a "#!" script as its interpreter with the script's path as argv[1]. Only a regular file is opened,
// without blocking, so that an argument naming a FIFO or a device cannot stall the caller.
bool startsWithShebang(pid_t pid, std::string_view argument)
{
	std::string path;
	if (argument.front() != '/')
		path = "/proc/" + std::to_string(pid) + "/cwd/";
	path.append(argument);

	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
	if (fd < 0)
		return false;
	char head[2];
	ssize_t count;
	do {
		count = read(fd, head, sizeof(head));
	} while (count < 0 && errno == EINTR);
	close(fd);
	return count == 2 && head[0] == '#' && head[1] == '!';
}

class ProcDirectory
{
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
	// The next process's id, or 0 at the end.
	pid_t next()
	{
		while (const dirent *entry = readdir(dir)) {
			if (isProcessEntry(entry))
				return static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
		}
		return 0;
	}

private:
	DIR *dir;
};

} // namespace

namespace nix {

bool readStat(pid_t pid, StatFields &fields)
{
	char path[32];
	std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(pid));
	char buffer[1024];
	const ssize_t length = readPrefix(path, buffer, sizeof(buffer) - 1);
	if (length <= 0)
		return false;
	buffer[length] = '\0';

	// The command name in parentheses may itself hold spaces and parentheses; the fields follow the last ')'.
	const char *close = std::strrchr(buffer, ')');
	if (!close)
		return false;
	const char *cursor = close + 1;
	// Field 3 is the state, a letter; from field 4 on they are numbers.
	while (*cursor == ' ')
		cursor++;
	if (!*cursor)
		return false;
	cursor++;
	unsigned long long values[20];
	for (int field = 4; field <= 22; field++) {
		char *end;
		values[field - 4] = std::strtoull(cursor, &end, 10);
		if (end == cursor)
			return false;
		cursor = end;
	}
	fields.parentId = static_cast<pid_t>(values[4 - 4]);
	fields.sessionId = static_cast<pid_t>(values[6 - 4]);
	fields.started = values[22 - 4];
	return true;
}

bool hasCommandLine(pid_t pid)
{
	char path[32];
	std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
	char first;
	return readPrefix(path, &first, 1) == 1;
}

bool readAllStats(std::vector<ProcessRecord> &records)
{
	ProcDirectory proc;
	if (!proc.isOpen())
		return false;
	records.clear();
	while (const pid_t pid = proc.next()) {
		StatFields fields;
		if (!readStat(pid, fields))
			continue;
		records.push_back({static_cast<ProcessId>(pid), static_cast<ProcessId>(fields.parentId),
				   static_cast<ProcessId>(fields.sessionId)});
	}
	return true;
}

bool anyCommandNamed(const std::function<bool(std::string_view name)> &matches)
{
	ProcDirectory proc;
	if (!proc.isOpen())
		return false;
	char buffer[bufferSize + 1];
	char path[32];
	while (const pid_t pid = proc.next()) {
		std::snprintf(path, sizeof(path), "/proc/%d/cmdline", static_cast<int>(pid));
		const ssize_t length = readPrefix(path, buffer, bufferSize);
		// Zombies and kernel threads have an empty command line: they run nothing.
		if (length <= 0)
			continue;
		buffer[length] = '\0';

		// A name is never empty: an argv[0] of "" or ending in '/' names no file.
		const std::string_view first(buffer);
		const std::string_view firstName = fileName(first);
		if (!firstName.empty() && matches(firstName))
			return true;
		const size_t second = first.size() + 1;
		if (second >= static_cast<size_t>(length))
			continue;
		const std::string_view argument(buffer + second);
		// A cut-off argument is not a whole path.
		if (argument.empty() || second + argument.size() >= static_cast<size_t>(length))
			continue;
		const std::string_view scriptName = fileName(argument);
		if (!scriptName.empty() && matches(scriptName) && startsWithShebang(pid, argument))
			return true;
	}
	return false;
}

} // namespace nix

} // namespace platform
