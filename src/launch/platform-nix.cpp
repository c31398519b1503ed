#include "platform.hpp"

namespace platform {

bool isValidHandle(ProcessHandle handle)
{
	return handle != nullptr && handle != reinterpret_cast<ProcessHandle>(~std::uintptr_t(0));
}

bool listProcesses(std::vector<ProcessRecord> &)
{
	return false;
}

bool anyProcessNamed(const std::function<bool(std::string_view)> &)
{
	return false;
}

bool startsAsProcess(const std::string &, const std::string &)
{
	return false;
}

StartResult startProcess(const std::string &, const std::string &, bool)
{
	return {};
}

OpenResult openDocument(const std::string &, const std::string &)
{
	return {};
}

ProcessId processId(ProcessHandle)
{
	return 0;
}

bool idStillReserved(ProcessHandle)
{
	return false;
}

std::uint64_t startTime(ProcessHandle)
{
	return 0;
}

ProcessHandle openProcess(ProcessId)
{
	return nullptr;
}

bool terminate(ProcessHandle)
{
	return false;
}

void closeHandle(ProcessHandle) {}

int lastError()
{
	return 0;
}

void shutdown() {}

} // namespace platform
