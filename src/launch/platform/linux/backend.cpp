// The Linux backend: every operation of platform.hpp, in this one file, so that linking any of them brings in the
// whole backend. proc.cpp reads /proc, reaper.cpp collects exited children.
//
// What a reader must know first:
// - A process handle is a pidfd (pidfd_open). Signals go through it (pidfd_send_signal), so they can never reach a
//   process that has since been given the same id; it turns readable when the process exits. A process has one
//   pidfd, shared by its handles and the reaper, and none once it has ended: OBS's limit of descriptors (often 1024)
//   bounds how many programs run at once, never how many have run.
// - Every program starts in a session of its own (POSIX_SPAWN_SETSID). A launcher script that forks and exits leaves
//   its helpers in that session, with parents outside it: the closer finds them by session id.
// - Ids are reused, so a process found by id is ours only if it started when we recorded (field 22 of
//   /proc/PID/stat, clock ticks after boot).
// - posix_spawn returns once the new program has replaced the child, a moment before the kernel gives it a command
//   line; a launch waits for that line, so that the running check sees the program at once and the same program
//   named twice in one loadout starts once.
// - Children must be reaped, or they stay zombies: a notifier on each pidfd does it on the host's event loop, and
//   each entry point that can run into an exited child first collects it, which is all the reaping there is when no
//   event loop runs. The reaper keeps their exit statuses: the opener's tells whether a document was opened.
// - SIGTERM can be caught or ignored, so terminate() only tells a process to end; the closer watches for the end.
// - Several users may share the machine: only processes of this process's real user count (/proc/PID/status).
// - Inside a Flatpak sandbox the user's programs live on the host, which this sandbox's /proc does not show: each call
//   that starts, lists or ends processes is handed to the host path (flatpak/host-backend.hpp) then.
#include "launch/platform/linux/backend.hpp"
#include "launch/platform/flatpak/chosen-path.hpp"
#include "launch/platform/flatpak/host-backend.hpp"
#include "launch/program-arguments.hpp"

#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>

extern char **environ;

namespace platform {

namespace {

int lastErrorValue = 0;

nix::Process &process(ProcessHandle handle)
{
	return *static_cast<nix::Process *>(handle);
}

// posix_spawn returns once the new program has replaced the child, a moment before the kernel gives it a command
// line; until then the running check cannot see it by name, and the same program named twice in one loadout would be
// started twice. The wait is a few microseconds; a child that exits meanwhile ends it, a stuck one a deadline.
void awaitCommandLine(const nix::ProcessState &state)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
	while (!nix::hasCommandLine(state.pid) && !nix::hasEnded(state) && std::chrono::steady_clock::now() < deadline)
		sched_yield();
}

// A folder written by hand may be relative, and means the same as on Windows: relative to OBS's working directory.
// The child changes into the folder before it starts the file, so the file's path must not depend on where it runs;
// nor may it begin with '-', which the opener would read as an option.
std::string absolute(const std::string &path)
{
	if (path.empty() || path.front() == '/')
		return path;
	char here[PATH_MAX];
	if (!getcwd(here, sizeof(here)))
		return path;
	return std::string(here) + "/" + path;
}

// A child we cannot watch is ended at once, so that a reported failure leaves nothing running; it is still reaped.
void abandon(pid_t pid)
{
	kill(pid, SIGKILL);
	auto state = std::make_shared<nix::ProcessState>();
	state->pid = pid;
	state->ours = true;
	nix::reapWhenExited(state);
}

// The descriptors a start leaves free, below the limit, for what the host and the plug-in open themselves (the lock,
// launched.json and its journal, a log): a start that would take one of them fails as if none were left, so that what
// was started before it can still be recorded.
constexpr int reservedDescriptors = 16;

// Whether the descriptor, the lowest one free when it was opened, took one of the reserved: every one below it is in
// use.
bool takesReserve(int fd)
{
	rlimit limit;
	return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
	       static_cast<rlim_t>(fd) + reservedDescriptors >= limit.rlim_cur;
}

// A handle on a child just started, which the reaper then watches through the same pidfd; null (errno set) when no
// pidfd could be had, and then the child is ended. For a program the reaper keeps the members of its session.
nix::Process *adopt(pid_t pid, bool program)
{
	int pidfd = pidfd_open(pid, 0);
	if (pidfd >= 0 && takesReserve(pidfd)) {
		close(pidfd);
		pidfd = -1;
		errno = EMFILE;
	}
	if (pidfd < 0) {
		const int openError = errno;
		abandon(pid);
		errno = openError;
		return nullptr;
	}
	// Read while the child is certainly not yet reaped, so the time is its own.
	nix::StatFields fields;
	nix::readStat(pid, fields);

	auto state = std::make_shared<nix::ProcessState>();
	state->pid = pid;
	state->pidfd = pidfd;
	state->ours = true;
	state->keepSession = program;
	nix::reapWhenExited(state);
	return new nix::Process{pid, fields.started, std::move(state)};
}

// How every program and opener starts: in its folder, in a session of its own (so a Ctrl+C in OBS's terminal does
// not reach it, and its descendants stay findable by session), with standard input from /dev/null, default signal
// handling, nothing blocked, and no descriptor of OBS's beyond 0-2. With an output log, standard output and error
// both go to it, opened by the child (no O_CLOEXEC: it is the child's own standard output across the exec).
class SpawnSetup {
public:
	SpawnSetup(const std::string &folder, const std::string &outputLog)
	{
		actionsReady = posix_spawn_file_actions_init(&actions) == 0;
		attributesReady = posix_spawnattr_init(&attributes) == 0;
		if (!actionsReady || !attributesReady) {
			error = ENOMEM;
			return;
		}
		keep(posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()));
		keep(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
		if (!outputLog.empty()) {
			keep(posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputLog.c_str(),
							      O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY, 0600));
			keep(posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO));
		}
		keep(posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1));
		sigset_t all;
		sigfillset(&all);
		keep(posix_spawnattr_setsigdefault(&attributes, &all));
		sigset_t none;
		sigemptyset(&none);
		keep(posix_spawnattr_setsigmask(&attributes, &none));
		keep(posix_spawnattr_setflags(&attributes,
					      POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
	}
	~SpawnSetup()
	{
		if (actionsReady)
			posix_spawn_file_actions_destroy(&actions);
		if (attributesReady)
			posix_spawnattr_destroy(&attributes);
	}
	SpawnSetup(const SpawnSetup &) = delete;
	SpawnSetup &operator=(const SpawnSetup &) = delete;

	posix_spawn_file_actions_t actions;
	posix_spawnattr_t attributes;
	int error = 0;

private:
	void keep(int result)
	{
		if (error == 0)
			error = result;
	}
	bool actionsReady = false;
	bool attributesReady = false;
};

// Starts file with argv in folder, in the state every program the plug-in starts gets; file is searched on PATH when
// searchPath is set, its output to outputLog when one is given. 0 with pid set, or the error number.
int spawnInFolder(const char *file, char *const argv[], const std::string &folder, bool searchPath, pid_t &pid,
		  const std::string &outputLog = {})
{
	// Refused before the program runs at all, rather than killed once it has: the pidfd it would need is the lowest
	// descriptor free now.
	const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (probe < 0)
		return errno;
	const bool reserveReached = takesReserve(probe);
	close(probe);
	if (reserveReached)
		return EMFILE;
	SpawnSetup setup(folder, outputLog);
	if (setup.error)
		return setup.error;
	return searchPath ? posix_spawnp(&pid, file, &setup.actions, &setup.attributes, argv, environ)
			  : posix_spawn(&pid, file, &setup.actions, &setup.attributes, argv, environ);
}

} // namespace

bool isValidHandle(ProcessHandle handle)
{
	return handle != nullptr && handle != reinterpret_cast<ProcessHandle>(~std::uintptr_t(0));
}

namespace host = flatpak::host;
using flatpak::usesHost;

bool listProcesses(std::vector<ProcessRecord> &records)
{
	if (usesHost())
		return host::listProcesses(records, false);
	nix::reapExited();
	return nix::readAllStats(records);
}

bool listEveryUsersProcesses(std::vector<ProcessRecord> &records)
{
	if (usesHost())
		return host::listProcesses(records, true);
	nix::reapExited();
	return nix::readAllStats(records, false);
}

void lookAtStates(const std::function<void()> &look)
{
	if (usesHost())
		return host::lookAtStates(look);
	look();
}

bool askAhead(const std::vector<std::string> &files, std::function<void()> then)
{
	return usesHost() && host::askAhead(files, std::move(then));
}

bool anyProcessNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches)
{
	if (usesHost())
		return host::anyProcessNamed(matches);
	nix::reapExited();
	return nix::anyCommandNamed(matches);
}

bool commandLineOf(ProcessId id, std::vector<std::string> &words)
{
	if (usesHost())
		return host::commandLineOf(id, words);
	return nix::readCommandLine(static_cast<pid_t>(id), words);
}

std::vector<std::string> argumentWords(const std::string &arguments)
{
	return splitArguments(arguments);
}

bool startsAsProcess(const std::string &fullPath, const std::string &)
{
	if (usesHost())
		return host::startsAsProcess(absolute(fullPath));
	struct stat info;
	return stat(fullPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(fullPath.c_str(), X_OK) == 0;
}

// "*.*" would hide the many Linux programs whose names hold no dot.
const char *programFileFilter()
{
	return "All Files (*)";
}

std::string hostPathOf(const std::string &chosen)
{
	if (usesHost())
		return flatpak::hostPathOf(chosen, getuid()).value_or(std::string());
	return chosen;
}

bool hostHasFile(const std::string &fullPath)
{
	return usesHost() && host::fileExists(absolute(fullPath));
}

// Each desktop decides how a program's first window opens.
bool canStartMinimized()
{
	return false;
}

// Linux has no general way to ask a program for a minimised start, so the flag is ignored here, as is a hidden start,
// which only a Windows console needs.
StartResult startProcess(const std::string &fullPath, const std::string &folder, bool, bool,
			 const std::string &arguments, const std::string &outputLog)
{
	const std::string file = absolute(fullPath);
	std::vector<std::string> words = splitArguments(arguments);
	if (usesHost())
		return host::startProcess(file, absolute(folder), words, outputLog);
	nix::reapExited();
	std::vector<char *> argv = {const_cast<char *>(file.c_str())};
	for (std::string &word : words)
		argv.push_back(word.data());
	argv.push_back(nullptr);
	pid_t pid;
	const int error = spawnInFolder(file.c_str(), argv.data(), folder, false, pid, outputLog);
	if (error)
		return {nullptr, error};
	nix::Process *entry = adopt(pid, true);
	if (!entry)
		return {nullptr, errno};
	awaitCommandLine(*entry->state);
	return {entry, 0};
}

OpenResult openDocument(const std::string &fullPath, const std::string &folder)
{
	if (usesHost())
		return host::openDocument(absolute(fullPath), absolute(folder));
	nix::reapExited();
	struct stat info;
	if (stat(fullPath.c_str(), &info) != 0)
		return {false, errno};

	char opener[] = "xdg-open";
	const std::string file = absolute(fullPath);
	char *argv[] = {opener, const_cast<char *>(file.c_str()), nullptr};
	pid_t pid;
	const int error = spawnInFolder(opener, argv, folder, true, pid);
	if (error)
		return {false, error};
	// Its exit status is the outcome, which the launcher waits for; the opener is never registered.
	nix::Process *entry = adopt(pid, false);
	if (!entry)
		return {false, errno};
	return {false, 0, entry};
}

ProcessId processId(ProcessHandle handle)
{
	if (usesHost())
		return host::processId(handle);
	return static_cast<ProcessId>(process(handle).pid);
}

// Our own children keep their id until the reaper collects them. Of a process opened by id we only know whether it
// has exited; Linux re-parents the children of a process as it exits, so after that none names it as parent anyway.
bool idStillReserved(ProcessHandle handle)
{
	if (usesHost())
		return host::idStillReserved(handle);
	const nix::ProcessState &state = *process(handle).state;
	return state.ours ? !state.reaped : !nix::hasEnded(state);
}

std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle handle)
{
	if (usesHost())
		return host::sessionWhenFreed(handle);
	const nix::ProcessState &state = *process(handle).state;
	return state.ours ? state.session : std::vector<ProcessRecord>();
}

std::uint64_t startTime(ProcessHandle handle)
{
	if (usesHost())
		return host::startTime(handle);
	return process(handle).started;
}

// Each read goes by id, so it counts only if the process has not ended by the time it is done: until then the id is
// its own.
std::string executablePath(ProcessHandle handle)
{
	if (usesHost())
		return host::executablePath(handle);
	const nix::Process &entry = process(handle);
	char link[32];
	std::snprintf(link, sizeof(link), "/proc/%d/exe", static_cast<int>(entry.pid));
	char target[PATH_MAX];
	const ssize_t length = readlink(link, target, sizeof(target));
	if (length <= 0 || static_cast<size_t>(length) == sizeof(target) || nix::hasEnded(*entry.state))
		return {};
	return std::string(target, static_cast<size_t>(length));
}

bool ownedByThisUser(ProcessHandle handle)
{
	if (usesHost())
		return host::ownedByThisUser(handle);
	const nix::Process &entry = process(handle);
	return nix::ownedByRealUser(entry.pid) && !nix::hasEnded(*entry.state);
}

ProcessHandle openProcess(ProcessId id)
{
	if (usesHost())
		return host::openProcess(id);
	nix::reapExited();
	const int pidfd = pidfd_open(static_cast<pid_t>(id), 0);
	if (pidfd < 0) {
		lastErrorValue = errno;
		return nullptr;
	}
	auto state = std::make_shared<nix::ProcessState>();
	state->pid = static_cast<pid_t>(id);
	state->pidfd = pidfd;
	// The pidfd pins the process; if it is still alive after the read, the /proc entry read was its own.
	nix::StatFields fields;
	if (!nix::readStat(static_cast<pid_t>(id), fields) || nix::hasEnded(*state)) {
		lastErrorValue = ESRCH;
		return nullptr;
	}
	return new nix::Process{static_cast<pid_t>(id), fields.started, std::move(state)};
}

// Our own children's statuses come from the reaper, which is asked to collect them first. Of any other process only
// its parent learns how it ended.
std::optional<ExitStatus> exitStatus(ProcessHandle handle)
{
	if (usesHost())
		return host::exitStatus(handle);
	nix::ProcessState &state = *process(handle).state;
	nix::reapIfExited(state);
	if (state.exited)
		return state.status;
	if (nix::hasEnded(state))
		return unknownExit;
	return std::nullopt;
}

Termination terminate(ProcessHandle handle, Request request)
{
	if (usesHost())
		return host::terminate(handle, request);
	const int signal = request == Request::ask ? SIGTERM : SIGKILL;
	const nix::ProcessState &state = *process(handle).state;
	// An ended process's pidfd is closed already.
	if (state.pidfd < 0) {
		lastErrorValue = ESRCH;
		return Termination::failed;
	}
	if (pidfd_send_signal(state.pidfd, signal, nullptr, 0) != 0) {
		lastErrorValue = errno;
		return Termination::failed;
	}
	return Termination::underway;
}

// A pidfd turns readable once its process has exited; one whose end was seen already has none, and the wait is over
// at once. A signal cuts the wait short; the caller then looks again.
void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout)
{
	if (usesHost())
		return host::awaitEnd(handles, timeout);
	std::vector<pollfd> entries;
	for (ProcessHandle handle : handles) {
		const nix::ProcessState &state = *process(handle).state;
		if (state.pidfd < 0)
			return;
		entries.push_back({state.pidfd, POLLIN, 0});
	}
	poll(entries.data(), entries.size(),
	     static_cast<int>(std::min<std::chrono::milliseconds::rep>(timeout.count(), INT_MAX)));
}

void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit)
{
	if (usesHost())
		return host::watchExit(handle, std::move(onExit));
	nix::reapExited();
	nix::notifyOnExit(process(handle), std::move(onExit));
}

ProcessId ownProcessId()
{
	if (usesHost())
		return host::ownProcessId();
	return static_cast<ProcessId>(getpid());
}

std::string bootId()
{
	if (usesHost())
		return host::bootId();
	char buffer[64];
	const int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return {};
	const ssize_t count = nix::retryOnSignal([&] { return read(fd, buffer, sizeof(buffer)); });
	close(fd);
	std::string id(buffer, count > 0 ? static_cast<size_t>(count) : 0);
	while (!id.empty() && id.back() == '\n')
		id.pop_back();
	return id;
}

ProcessId sessionId(ProcessHandle handle)
{
	if (usesHost())
		return host::sessionId(handle);
	nix::StatFields fields;
	if (nix::hasEnded(*process(handle).state) || !nix::readStat(process(handle).pid, fields))
		return 0;
	return static_cast<ProcessId>(fields.sessionId);
}

bool fileExists(const std::string &fullPath)
{
	if (usesHost())
		return host::fileExists(absolute(fullPath));
	struct stat info;
	return stat(absolute(fullPath).c_str(), &info) == 0;
}

const char *errorReason(int error)
{
	switch (error) {
	case ENOENT:
		return "file not found";
	case EMFILE:
	case ENFILE:
		return "too many open files";
	case EACCES:
		return "permission denied";
	default:
		return nullptr;
	}
}

// The pidfd goes with the last holder of the process's state: the reaper may still watch it.
void closeHandle(ProcessHandle handle)
{
	if (usesHost())
		return host::closeHandle(handle);
	delete &process(handle);
}

int lastError()
{
	if (usesHost())
		return host::lastError();
	return lastErrorValue;
}

void shutdown()
{
	if (usesHost())
		host::shutdown();
	nix::stopReaping();
	nix::stopTimers();
}

} // namespace platform
