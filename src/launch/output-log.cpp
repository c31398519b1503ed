#include "output-log.hpp"
#include "registry.hpp"
#include "platform/platform.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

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
	std::error_code error;
	const std::uintmax_t size = fs::file_size(fs::u8path(path), error);
	return error ? 0 : size;
}

} // namespace

void keepOutputLogsIn(const std::string &folder)
{
	OutputLogs &logs = registry().outputLogs;
	logs.folder = folder;
	logs.startOffsets.clear();
}

std::string outputLogPath(const std::string &loadout, const std::string &folder, const std::string &file,
			  const std::string &arguments)
{
	const std::string &logFolder = registry().outputLogs.folder;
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
	OutputLogs &logs = registry().outputLogs;
	const std::string &logFolder = logs.folder;
	// The logs hold whatever the programs print, which may be private: the folder is the user's alone.
	std::error_code error;
	if (fs::create_directory(fs::u8path(logFolder), error))
		fs::permissions(fs::u8path(logFolder), fs::perms::owner_all, error);
	if (error)
		return {};
	if (sizeOf(path) >= outputLogLimit)
		fs::rename(fs::u8path(path), fs::u8path(path + ".1"), error);
	logs.startOffsets[path] = sizeOf(path);
	return path;
}

std::string existingOutputLog(const std::string &loadout, const std::string &folder, const std::string &file,
			      const std::string &arguments)
{
	const std::string path = outputLogPath(loadout, folder, file, arguments);
	std::error_code error;
	return !path.empty() && fs::is_regular_file(fs::u8path(path), error) ? path : std::string();
}

// The opener's outcome is the desktop's to show: nothing waits for it, and the reaper collects it.
void showOutputLog(const std::string &path)
{
	const platform::OpenResult result = platform::openDocument(path, registry().outputLogs.folder);
	if (platform::isValidHandle(result.opener))
		platform::closeHandle(result.opener);
}

std::string lastOutputLine(const std::string &path)
{
	const std::map<std::string, std::uint64_t> &startOffsets = registry().outputLogs.startOffsets;
	const auto start = startOffsets.find(path);
	if (path.empty() || start == startOffsets.end())
		return {};
	std::ifstream log(fs::u8path(path), std::ios::binary);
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
