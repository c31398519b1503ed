#include "proc-pass.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

static bool isProcessDirectory(const char *name)
{
	return name[0] >= '1' && name[0] <= '9';
}

// Reads a small /proc file relative to the open /proc directory; -1 when the process has gone meanwhile.
static ssize_t readProcFile(int procFd, const char *pid, const char *file, char *buffer, size_t size)
{
	char path[64];
	const size_t pidLength = std::strlen(pid);
	const size_t fileLength = std::strlen(file);
	if (pidLength + fileLength + 2 > sizeof(path))
		return -1;
	std::memcpy(path, pid, pidLength);
	path[pidLength] = '/';
	std::memcpy(path + pidLength + 1, file, fileLength + 1);
	const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	const ssize_t length = read(fd, buffer, size);
	close(fd);
	return length;
}

bool minimalNameCheck(std::string_view name)
{
	DIR *proc = opendir("/proc");
	if (!proc)
		return false;
	bool found = false;
	char comm[64];
	while (const dirent *entry = readdir(proc)) {
		if (!isProcessDirectory(entry->d_name))
			continue;
		ssize_t length = readProcFile(dirfd(proc), entry->d_name, "comm", comm, sizeof(comm));
		if (length <= 0)
			continue;
		if (comm[length - 1] == '\n')
			length--;
		if (std::string_view(comm, static_cast<size_t>(length)) == name) {
			found = true;
			break;
		}
	}
	closedir(proc);
	return found;
}

bool allNamesRunning(const std::vector<std::string> &names)
{
	DIR *proc = opendir("/proc");
	if (!proc)
		return false;
	std::vector<bool> seen(names.size(), false);
	size_t left = names.size();
	char comm[64];
	while (left > 0) {
		const dirent *entry = readdir(proc);
		if (!entry)
			break;
		if (!isProcessDirectory(entry->d_name))
			continue;
		ssize_t length = readProcFile(dirfd(proc), entry->d_name, "comm", comm, sizeof(comm));
		if (length <= 0)
			continue;
		if (comm[length - 1] == '\n')
			length--;
		const std::string_view name(comm, static_cast<size_t>(length));
		for (size_t i = 0; i < names.size(); i++) {
			if (!seen[i] && names[i] == name) {
				seen[i] = true;
				left--;
			}
		}
	}
	closedir(proc);
	return left == 0;
}

bool parseStatLine(const char *line, StatFields &fields)
{
	// The name may hold spaces and parentheses; the fields after it start behind the last ')'.
	const char *close = std::strrchr(line, ')');
	if (!close || close[1] != ' ' || close[2] == '\0')
		return false;
	fields.state = close[2];
	char *end = nullptr;
	fields.parentId = static_cast<int>(std::strtol(close + 3, &end, 10));
	return end != close + 3;
}

int minimalParentPass(int parentId)
{
	DIR *proc = opendir("/proc");
	if (!proc)
		return 0;
	int children = 0;
	char stat[512];
	while (const dirent *entry = readdir(proc)) {
		if (!isProcessDirectory(entry->d_name))
			continue;
		const ssize_t length = readProcFile(dirfd(proc), entry->d_name, "stat", stat, sizeof(stat) - 1);
		if (length <= 0)
			continue;
		stat[length] = '\0';
		StatFields fields;
		if (parseStatLine(stat, fields) && fields.parentId == parentId)
			children++;
	}
	closedir(proc);
	return children;
}
