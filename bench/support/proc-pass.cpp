/*
 * Answers each question with a fresh walk over /proc: whether a name runs, whether a set of names
 * all run, or how many children a parent has. The walks share readProcFile, and a process that
 * vanishes between being listed and being read is passed over. No state outlives a call, and a
 * /proc that cannot be opened counts as not found, or as zero.
 */
#include "proc-pass.hpp"
#include "proc-stat.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

static bool isProcessDirectory(const char *name)
{
	// Process ids have no leading zero, so the first character is enough to tell them from entries
	// such as self.
	return name[0] >= '1' && name[0] <= '9';
}

// Reads a small /proc file relative to the open /proc directory; -1 when the process has gone meanwhile.
static ssize_t readProcFile(int procFd, const char *pid, const char *file, char *buffer, size_t size)
{
	char path[64];
	const size_t pidLength = std::strlen(pid);
	const size_t fileLength = std::strlen(file);
	// The 2 covers the slash and the terminator: 1234 with comm needs 4 + 4 + 2 = 10 bytes.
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

// The process's name from its comm file, in buffer; empty when the process has gone meanwhile.
static std::string_view readComm(int procFd, const char *pid, char (&buffer)[64])
{
	ssize_t length = readProcFile(procFd, pid, "comm", buffer, sizeof(buffer));
	if (length <= 0)
		return {};
	// The kernel ends comm with a newline, which would spoil the comparison with a bare name.
	if (buffer[length - 1] == '\n')
		length--;
	return std::string_view(buffer, static_cast<size_t>(length));
}

bool minimalNameCheck(std::string_view name)
{
	DIR *proc = opendir("/proc");
	if (!proc)
		return false;
	bool found = false;
	char comm[64];
	while (const dirent *entry = readdir(proc)) {
		if (isProcessDirectory(entry->d_name) && readComm(dirfd(proc), entry->d_name, comm) == name) {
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
	// Marked by position, so a second process of the same name does not lower left again. With the
	// names a, b, a, one process called a settles both of its places and left falls from 3 to 1.
	std::vector<bool> seen(names.size(), false);
	size_t left = names.size();
	char comm[64];
	while (left > 0) {
		const dirent *entry = readdir(proc);
		if (!entry)
			break;
		if (!isProcessDirectory(entry->d_name))
			continue;
		const std::string_view name = readComm(dirfd(proc), entry->d_name, comm);
		if (name.empty())
			continue;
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

int minimalParentPass(int parentId)
{
	DIR *proc = opendir("/proc");
	if (!proc)
		return 0;
	int children = 0;
	char line[512];
	while (const dirent *entry = readdir(proc)) {
		if (!isProcessDirectory(entry->d_name))
			continue;
		const ssize_t length = readProcFile(dirfd(proc), entry->d_name, "stat", line, sizeof(line));
		if (length <= 0)
			continue;
		ProcStat stat;
		if (parseProcStat(std::string_view(line, static_cast<size_t>(length)), stat) && stat.parent == parentId)
			children++;
	}
	closedir(proc);
	return children;
}
