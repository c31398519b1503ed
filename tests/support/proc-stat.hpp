#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

// What the tests and the benchmarks read of a process in /proc, apart from the backend they check or measure.
struct ProcStat {
	char state = '?';
	pid_t parent = 0;
	pid_t session = 0;
	// The kernel's name for it (comm): at most 15 bytes, which may hold spaces and parentheses.
	std::string name;
};

// The fields of a /proc/PID/stat line; false when it is cut short.
bool parseProcStat(std::string_view line, ProcStat &stat);
// False when there is no such process, not even a zombie.
bool readProcStat(pid_t pid, ProcStat &stat);
// The id of every process /proc lists now.
std::vector<pid_t> allProcesses();
