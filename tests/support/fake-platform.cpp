#include "fake-platform.hpp"

#include <algorithm>
#include <cstdint>

FakePlatform &FakePlatform::instance()
{
	static FakePlatform fake;
	return fake;
}

void FakePlatform::reset()
{
	*this = FakePlatform();
}

FakeProcess &FakePlatform::add(FakeProcess process)
{
	processes.push_back(process);
	return processes.back();
}

FakeProcess *FakePlatform::find(platform::ProcessId id)
{
	for (FakeProcess &process : processes) {
		if (process.id == id)
			return &process;
	}
	return nullptr;
}

platform::ProcessHandle FakePlatform::handleFor(platform::ProcessId id)
{
	auto handle = reinterpret_cast<platform::ProcessHandle>(std::uintptr_t(0x10000) + handles.size() * 0x10);
	handles[handle] = {id, true};
	return handle;
}

bool FakePlatform::isOpen(platform::ProcessHandle handle) const
{
	auto found = handles.find(handle);
	return found != handles.end() && found->second.open;
}

size_t FakePlatform::openHandleCount() const
{
	return std::count_if(handles.begin(), handles.end(), [](const auto &entry) { return entry.second.open; });
}

static FakePlatform &fake()
{
	return FakePlatform::instance();
}

static std::string baseName(const std::string &path)
{
	const size_t slash = path.find_last_of('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace platform {

bool isValidHandle(ProcessHandle handle)
{
	return handle != nullptr && handle != reinterpret_cast<ProcessHandle>(~std::uintptr_t(0));
}

bool listProcesses(std::vector<ProcessRecord> &records)
{
	fake().snapshotCount++;
	records.clear();
	if (fake().snapshotFails)
		return false;
	for (const FakeProcess &process : fake().processes) {
		if (process.alive)
			records.push_back({process.id, process.parentId, process.sessionId, process.started});
	}
	return true;
}

bool anyProcessNamed(const std::function<bool(std::string_view)> &matches)
{
	fake().snapshotCount++;
	if (fake().snapshotFails)
		return false;
	for (const FakeProcess &process : fake().processes) {
		if (process.alive && matches(process.name))
			return true;
	}
	return false;
}

bool startsAsProcess(const std::string &, const std::string &executable)
{
	const size_t dot = executable.find_last_of('.');
	return dot == std::string::npos || executable.compare(dot, std::string::npos, ".exe") == 0;
}

// The tests run on Linux: the filter of the backend beside them.
const char *programFileFilter()
{
	return "All Files (*)";
}

bool canStartMinimized()
{
	return fake().minimizedStarts;
}

StartResult startProcess(const std::string &fullPath, const std::string &folder, bool minimized)
{
	fake().calls.push_back({"start", fullPath, folder, minimized});
	if (fake().startError)
		return {nullptr, fake().startError};
	FakeProcess process;
	process.id = fake().nextId++;
	process.parentId = 1;
	process.name = baseName(fullPath);
	process.started = ++fake().clock;
	fake().add(process);
	return {fake().handleFor(process.id), 0};
}

OpenResult openDocument(const std::string &fullPath, const std::string &folder)
{
	fake().calls.push_back({"open", fullPath, folder, false});
	return {fake().openCode > 32, fake().openCode};
}

ProcessId processId(ProcessHandle handle)
{
	if (fake().processIdFails || !fake().isOpen(handle)) {
		fake().error = 6;
		return 0;
	}
	return fake().handles[handle].id;
}

bool idStillReserved(ProcessHandle handle)
{
	FakeProcess *process = fake().isOpen(handle) ? fake().find(fake().handles[handle].id) : nullptr;
	return process && !process->reaped;
}

std::uint64_t startTime(ProcessHandle handle)
{
	FakeProcess *process = fake().isOpen(handle) ? fake().find(fake().handles[handle].id) : nullptr;
	return process ? process->started : 0;
}

ProcessHandle openProcess(ProcessId id)
{
	FakeProcess *process = fake().find(id);
	if (!process || !process->alive || process->refusesOpen) {
		fake().error = 87;
		return nullptr;
	}
	if (process->startedWhenOpened)
		process->started = process->startedWhenOpened;
	return fake().handleFor(id);
}

bool terminate(ProcessHandle handle)
{
	FakeProcess *process = fake().isOpen(handle) ? fake().find(fake().handles[handle].id) : nullptr;
	if (!process || !process->alive || process->refusesTermination) {
		fake().error = 5;
		return false;
	}
	process->alive = false;
	fake().terminated.push_back(process->id);
	return true;
}

void closeHandle(ProcessHandle handle)
{
	auto found = fake().handles.find(handle);
	if (found == fake().handles.end() || !found->second.open) {
		fake().doubleCloses++;
		return;
	}
	found->second.open = false;
}

int lastError()
{
	return fake().error;
}

void shutdown() {}

} // namespace platform
