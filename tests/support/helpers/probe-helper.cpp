// Records the conditions it was started in to the file named by QUICKMUSTER_PROBE_RECORD, then exits. One record per
// line group, appended, so a test sees every start; without the variable it just exits.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string openDescriptors()
{
	std::string list;
	DIR *dir = opendir("/proc/self/fd");
	if (!dir)
		return "?";
	while (const dirent *entry = readdir(dir)) {
		if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir))
			continue;
		list += (list.empty() ? "" : ",") + std::string(entry->d_name);
	}
	closedir(dir);
	return list;
}

static std::string statusField(const char *key)
{
	FILE *status = std::fopen("/proc/self/status", "r");
	if (!status)
		return "?";
	char line[256];
	std::string value = "?";
	const size_t length = std::strlen(key);
	while (std::fgets(line, sizeof(line), status)) {
		if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
			value = line + length + 1;
			value.erase(0, value.find_first_not_of(" \t"));
			value.erase(value.find_last_not_of("\n") + 1);
			break;
		}
	}
	std::fclose(status);
	return value;
}

static std::string link(const char *path)
{
	char target[4096];
	const ssize_t length = readlink(path, target, sizeof(target) - 1);
	return length < 0 ? "?" : std::string(target, static_cast<size_t>(length));
}

int main(int argc, char **argv)
{
	const char *recordPath = std::getenv("QUICKMUSTER_PROBE_RECORD");
	if (!recordPath)
		return 0;
	// Gathered before the record is opened, so that its own descriptor is not listed.
	char cwd[4096];
	std::string arguments;
	for (int index = 1; index < argc; index++)
		arguments += "argv" + std::to_string(index) + "=" + argv[index] + "\n";
	const std::string record = arguments + std::string("cwd=") + (getcwd(cwd, sizeof(cwd)) ? cwd : "?") +
				   "\nargc=" + std::to_string(argc) + "\nargv0=" + argv[0] +
				   "\nsession-leader=" + (getsid(0) == getpid() ? "yes" : "no") +
				   "\nfds=" + openDescriptors() + "\nstdin=" + link("/proc/self/fd/0") +
				   "\nblocked=" + statusField("SigBlk") + "\nignored=" + statusField("SigIgn") +
				   "\n.\n";
	// One write with O_APPEND, so a record is never seen half-written.
	const int fd = open(recordPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
	if (fd < 0)
		return 1;
	const bool written = write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
	close(fd);
	return written ? 0 : 1;
}
