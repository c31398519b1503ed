#include "proc-stat.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>

bool parseProcStat(std::string_view line, ProcStat &stat)
{
	// The name may hold spaces and parentheses; the fields after it start behind the last ')'.
	const size_t open = line.find('(');
	const size_t close = line.rfind(')');
	if (open == std::string_view::npos || close == std::string_view::npos || close < open ||
	    close + 2 >= line.size() || line[close + 1] != ' ')
		return false;
	stat.name = line.substr(open + 1, close - open - 1);
	stat.state = line[close + 2];
	const char *at = line.data() + close + 3;
	const char *end = line.data() + line.size();
	pid_t group = 0;
	for (pid_t *field : {&stat.parent, &group, &stat.session}) {
		if (at == end || *at != ' ')
			return false;
		const std::from_chars_result parsed = std::from_chars(at + 1, end, *field);
		if (parsed.ec != std::errc())
			return false;
		at = parsed.ptr;
	}
	return true;
}

bool readProcStat(pid_t pid, ProcStat &stat)
{
	const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	// The fields read here come long before the line's end, so a longer line may be cut.
	char line[1024];
	const ssize_t length = read(fd, line, sizeof(line));
	close(fd);
	return length > 0 && parseProcStat(std::string_view(line, static_cast<size_t>(length)), stat);
}

std::vector<pid_t> allProcesses()
{
	std::vector<pid_t> pids;
	DIR *proc = opendir("/proc");
	if (!proc)
		return pids;
	while (const dirent *entry = readdir(proc)) {
		if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9')
			pids.push_back(static_cast<pid_t>(std::atoi(entry->d_name)));
	}
	closedir(proc);
	return pids;
}
