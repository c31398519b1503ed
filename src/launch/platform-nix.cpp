#include "platform.hpp"
#include "platform-nix-process.hpp"
#include "platform-nix-proc.hpp"
#include "platform-nix-reaper.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int lastErrorValue = 0;

nix::Process &process(ProcessHandle handle)
{
	return *static_cast<nix::Process *>(handle);
}

// A pidfd is readable once its process has exited, whether or not it has been reaped yet.
bool hasExited(int pidfd)
{
	pollfd entry = {pidfd, POLLIN, 0};
	int result;
	do {
		result = poll(&entry, 1, 0);
	} while (result < 0 && errno == EINTR);
	return result > 0;
}

} // namespace

bool isValidHandle(ProcessHandle handle)
{
	return handle != nullptr && handle != reinterpret_cast<ProcessHandle>(~std::uintptr_t(0));
}

ProcessId processId(ProcessHandle handle)
{
	return static_cast<ProcessId>(process(handle).pid);
}

// Our own children keep their id until the reaper collects them. Of a process opened by id we only know whether it
// has exited; Linux re-parents the children of a process as it exits, so after that none names it as parent anyway.
bool idStillReserved(ProcessHandle handle)
{
	const nix::Process &entry = process(handle);
	if (entry.reaped)
		return !*entry.reaped;
	return !hasExited(entry.pidfd);
}

std::uint64_t startTime(ProcessHandle handle)
{
	return process(handle).started;
}

ProcessHandle openProcess(ProcessId id)
{
	nix::reapExited();
	const int pidfd = pidfd_open(static_cast<pid_t>(id), 0);
	if (pidfd < 0) {
		lastErrorValue = errno;
		return nullptr;
	}
	// The pidfd pins the process; if it is still alive after the read, the /proc entry read was its own.
	nix::StatFields fields;
	if (!nix::readStat(static_cast<pid_t>(id), fields) || hasExited(pidfd)) {
		close(pidfd);
		lastErrorValue = ESRCH;
		return nullptr;
	}
	auto *entry = new nix::Process;
	entry->pidfd = pidfd;
	entry->pid = static_cast<pid_t>(id);
	entry->started = fields.started;
	return entry;
}

// A zombie still accepts signals; an ended process is reported as gone, as the closer logs it.
bool terminate(ProcessHandle handle)
{
	const int pidfd = process(handle).pidfd;
	if (hasExited(pidfd)) {
		lastErrorValue = ESRCH;
		return false;
	}
	if (pidfd_send_signal(pidfd, SIGTERM, nullptr, 0) != 0) {
		lastErrorValue = errno;
		return false;
	}
	return true;
}

void closeHandle(ProcessHandle handle)
{
	close(process(handle).pidfd);
	delete &process(handle);
}

int lastError()
{
	return lastErrorValue;
}

void shutdown()
{
	nix::stopReaping();
}

} // namespace platform
