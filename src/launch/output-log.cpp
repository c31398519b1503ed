#include "output-log.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>

namespace {

std::string logFolder;
// Where each log's current start began to write, so that an older start's last line is never taken for this one's.
std::map<std::string, std::uint64_t> startOffsets;

// FNV-1a: a stable name for the entry, the same in every run, that no field's text can make unsafe as a file name.
std::uint64_t digest(const std::string &text)
{
	std::uint64_t hash = 0xcbf29ce484222325ull;
	for (const unsigned char byte : text) {
		hash ^= byte;
		hash *= 0x100000001b3ull;
	}
	return hash;
}

std::uint64_t sizeOf(const std::string &path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

} // namespace

void keepOutputLogsIn(const std::string &folder)
{
	logFolder = folder;
	startOffsets.clear();
}

std::string outputLogPath(const std::string &loadout, const std::string &folder, const std::string &file,
			  const std::string &arguments)
{
	if (logFolder.empty())
		return {};
	// The separator cannot occur in any field, so two identities never read as the same text.
	const std::string identity = loadout + '\0' + folder + '\0' + file + '\0' + arguments;
	char name[32];
	std::snprintf(name, sizeof(name), "%016llx.log", static_cast<unsigned long long>(digest(identity)));
	return logFolder + "/" + name;
}

std::string prepareOutputLog(const std::string &path)
{
	if (path.empty())
		return {};
	if (mkdir(logFolder.c_str(), 0700) != 0 && errno != EEXIST)
		return {};
	if (sizeOf(path) >= outputLogLimit)
		std::rename(path.c_str(), (path + ".1").c_str());
	startOffsets[path] = sizeOf(path);
	return path;
}

std::string lastOutputLine(const std::string &path)
{
	const auto start = startOffsets.find(path);
	if (path.empty() || start == startOffsets.end())
		return {};
	std::ifstream log(path, std::ios::binary);
	log.seekg(static_cast<std::streamoff>(start->second));
	std::string line;
	std::string last;
	while (std::getline(log, line)) {
		const auto end = line.find_last_not_of(" \t\r");
		if (end != std::string::npos)
			last = line.substr(0, end + 1);
	}
	return last;
}
