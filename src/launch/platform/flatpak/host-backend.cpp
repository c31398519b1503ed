// The host path's platform calls. What a reader must know first:
// - What the helper started on this connection is ours: its end comes as HostCommandExited, and HostCommandSignal
//   reaches its process group (the helper makes each command the leader of a session and group of its own). Never
//   with the helper's watch-bus flag: a program outlives the OBS that started it.
// - Any other host process (the rest of a tree, a program taken back after a restart) is ended by one host command
//   that checks its user, start time and executable and signals it in the same run (checked-signal.hpp); its end is
//   seen in a listing of the host, begun every second on the event loop while one is watched and acted on when it
//   comes, never waited for.
// - Questions about processes are answered from one listing of the host, taken when first needed and kept until
//   control returns to the event loop; the launcher's running checks, the closer's tree walk and the records of
//   launched.json read it, never a listing of their own each. What is asked of the processes one holds handles on,
//   their executables among it, comes from one listing of those alone (host-pass.hpp). A look at the states, shown
//   every second, answers from the latest listing, file checks and listing of those while they are recent and asks
//   again on the event loop; so does what asks the host ahead (askAhead: a launch's turns, what follows an end).
// - The helper answers once the program runs (GLib's spawn returns after the exec), so the start time and the command
//   line read right after a start are the program's.
#include "launch/platform/flatpak/host-backend.hpp"

#include "launch/platform/flatpak/backend-choice.hpp"
#include "launch/platform/flatpak/checked-signal.hpp"
#include "launch/platform/flatpak/host-command-client.hpp"
#include "launch/platform/flatpak/host-listing.hpp"
#include "launch/platform/flatpak/host-output.hpp"
#include "launch/platform/flatpak/host-pass.hpp"
#include "launch/platform/linux/backend.hpp"
#include "launch/platform/timers.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <unistd.h>

namespace platform::flatpak {

bool usesHost()
{
	static const bool host = chooseBackend() == Backend::host;
	return host;
}

namespace host {

namespace {

using pass::find;
using pass::helper;
using pass::listHost;
using pass::runsNothing;

// How often the host is listed while a process that is not ours is watched.
constexpr std::chrono::milliseconds pollInterval{1000};

struct HostState {
	ProcessId id = 0;
	std::uint64_t started = 0;
	std::uint32_t userId = 0;
	// As read when the handle was made, which the checked signal compares with.
	std::string executable;
	bool ours = false;
	// Known to run before the listings numbered above this were begun: only those can tell that it has ended.
	std::uint64_t knownBefore = 0;
	bool exited = false;
	ExitStatus status = unknownExit;
	std::vector<std::function<void(ExitStatus status)>> onExit;
};

struct HostHandle {
	std::shared_ptr<HostState> state;
};

HostState &stateOf(ProcessHandle handle)
{
	return *static_cast<HostHandle *>(handle)->state;
}

int lastErrorValue = 0;

void noteEnd(HostState &state, ExitStatus status)
{
	if (state.exited)
		return;
	state.exited = true;
	state.status = status;
	// Heard on the event loop, never inside the call that noticed it, as the local reaper does.
	for (std::function<void(ExitStatus)> &watch : state.onExit)
		timers::schedule(std::chrono::milliseconds(0), [watch = std::move(watch), status] { watch(status); });
	state.onExit.clear();
}

// The processes that are not ours and are watched or being ended, whose ends only a listing tells.
std::vector<std::weak_ptr<HostState>> polled;
timers::Id pollTimer = 0;

void forgetEnded()
{
	polled.erase(std::remove_if(polled.begin(), polled.end(),
				    [](const std::weak_ptr<HostState> &weak) {
					    const auto state = weak.lock();
					    return !state || state->exited;
				    }),
		     polled.end());
}

// What a complete listing of that number shows ended of the processes polled.
void noteEndsIn(const HostListing &listing, std::uint64_t number)
{
	for (const std::weak_ptr<HostState> &weak : polled) {
		const auto state = weak.lock();
		if (!state || state->exited || number <= state->knownBefore)
			continue;
		const HostProcess *process = find(listing, state->id);
		if (!process || process->started != state->started || runsNothing(*process))
			noteEnd(*state, unknownExit);
	}
	forgetEnded();
}

// A fresh listing, waited for: what it shows ended of the processes polled, and this pass's listing from then on.
void takeListing()
{
	if (auto listing = listHost()) {
		noteEndsIn(*listing, std::numeric_limits<std::uint64_t>::max());
		pass::keep(std::move(*listing));
	}
}

// Every process a handle names, asked about together.
std::vector<std::weak_ptr<HostState>> held;

// The live process the state names, as this pass sees it.
const HostProcess *live(const HostState &state)
{
	if (state.exited)
		return nullptr;
	std::vector<ProcessId> others;
	held.erase(std::remove_if(held.begin(), held.end(),
				  [&others](const std::weak_ptr<HostState> &weak) {
					  const auto other = weak.lock();
					  if (other && !other->exited)
						  others.push_back(other->id);
					  return !other;
				  }),
		   held.end());
	const HostProcess *process = pass::one(state.id, others);
	return process && process->started == state.started && !runsNothing(*process) ? process : nullptr;
}

// The UI thread's event loop runs this: it begins the listing and returns, and the listing's ends are noted when it
// comes.
void poll()
{
	pollTimer = 0;
	forgetEnded();
	if (polled.empty())
		return;
	pass::listInBackground();
	pollTimer = timers::schedule(pollInterval, poll);
}

void track(const std::shared_ptr<HostState> &state)
{
	if (state->ours || state->exited)
		return;
	const bool known = std::any_of(polled.begin(), polled.end(),
				       [&state](const std::weak_ptr<HostState> &weak) { return weak.lock() == state; });
	if (!known)
		polled.push_back(state);
	pass::hearListings(noteEndsIn);
	if (pollTimer == 0)
		pollTimer = timers::schedule(pollInterval, poll);
}

ProcessHandle handleFor(const HostProcess &process, bool ours)
{
	auto state = std::make_shared<HostState>();
	state->id = process.id;
	state->started = process.started;
	state->userId = process.userId;
	state->executable = process.executable;
	state->ours = ours;
	state->knownBefore = pass::listingsBegun();
	state->exited = runsNothing(process);
	held.push_back(state);
	return new HostHandle{std::move(state)};
}

// The helper's error text names the system's reason where GLib had one.
int errorNumber(const std::string &message)
{
	for (const int error : {ENOENT, EACCES, ENOEXEC, ENOTDIR, ELOOP, ENAMETOOLONG, E2BIG, EMFILE, ENOMEM})
		if (message.find(std::strerror(error)) != std::string::npos)
			return error;
	return EIO;
}

// Standard input from /dev/null; output and errors to the log, or to OBS's own where there is none.
struct Streams {
	int input = -1;
	int output = -1;
	int error = -1;
	bool ownOutput = false;
	~Streams()
	{
		if (input >= 0)
			close(input);
		if (ownOutput && output >= 0)
			close(output);
	}
};

bool openStreams(Streams &streams, const std::string &outputLog)
{
	streams.input = open("/dev/null", O_RDONLY | O_CLOEXEC);
	if (outputLog.empty()) {
		streams.output = STDOUT_FILENO;
		streams.error = STDERR_FILENO;
	} else {
		streams.output = open(outputLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0600);
		streams.error = streams.output;
		streams.ownOutput = true;
	}
	return streams.input >= 0 && streams.output >= 0;
}

// Starts the command as ours; 0 and the error number when the helper refused.
ProcessHandle startOurs(const HostCommand &command, int &error)
{
	auto state = std::make_shared<HostState>();
	state->ours = true;
	const HostStart start = helper().startNow(
		command, [state](ExitStatus status) { noteEnd(*state, status); }, pass::callTimeoutMs);
	if (start.id == 0) {
		error = errorNumber(start.error);
		return nullptr;
	}
	state->id = start.id;
	held.push_back(state);
	// Its start time and executable, read at once; the pass's listing gets it too.
	if (const auto listing = listHost({start.id})) {
		if (const HostProcess *process = find(*listing, start.id)) {
			state->started = process->started;
			state->userId = process->userId;
			state->executable = process->executable;
			pass::add(*process);
		}
	}
	return new HostHandle{std::move(state)};
}

} // namespace

bool listProcesses(std::vector<ProcessRecord> &records, bool everyUser)
{
	const HostListing *listing = pass::current();
	if (!listing)
		return false;
	records.clear();
	const std::uint32_t user = getuid();
	for (const HostProcess &process : listing->processes)
		if (everyUser || process.userId == user)
			records.push_back({process.id, process.parentId, process.sessionId, process.started});
	return true;
}

void lookAtStates(const std::function<void()> &look)
{
	pass::whileLooking(look);
}

bool askAhead(const std::vector<std::string> &files, std::function<void()> then)
{
	pass::askAhead(files, std::move(then));
	return true;
}

bool anyProcessNamed(const std::function<bool(ProcessId id, std::string_view name)> &matches)
{
	const HostListing *listing = pass::current();
	if (!listing)
		return false;
	const std::uint32_t user = getuid();
	// A script's path is read where the sandbox sees it, which for a path it shares is the host's; a relative one
	// is the host process's own, which the sandbox cannot follow.
	const auto scriptAt = [](std::string_view argument) {
		return argument.front() == '/' ? std::string(argument) : std::string();
	};
	for (const HostProcess &process : listing->processes) {
		if (process.userId != user || process.arguments.empty())
			continue;
		std::string_view words[3];
		const size_t count = std::min<size_t>(process.arguments.size(), 3);
		for (size_t index = 0; index < count; index++)
			words[index] = process.arguments[index];
		if (nix::commandNamed(process.id, words, count, matches, scriptAt))
			return true;
	}
	return false;
}

bool commandLineOf(ProcessId id, std::vector<std::string> &words)
{
	const HostListing *listing = pass::current();
	const HostProcess *process = listing ? find(*listing, id) : nullptr;
	if (!process || process->arguments.empty())
		return false;
	words = process->arguments;
	return true;
}

bool startsAsProcess(const std::string &fullPath)
{
	return pass::fileKind(fullPath) == pass::FileKind::program;
}

bool fileExists(const std::string &fullPath)
{
	return pass::fileKind(fullPath) != pass::FileKind::none;
}

StartResult startProcess(const std::string &file, const std::string &folder, const std::vector<std::string> &words,
			 const std::string &outputLog)
{
	Streams streams;
	if (!openStreams(streams, outputLog))
		return {nullptr, errno};
	HostCommand command;
	command.folder = folder;
	command.argv = {file};
	command.argv.insert(command.argv.end(), words.begin(), words.end());
	command.descriptors = {{0, streams.input}, {1, streams.output}, {2, streams.error}};
	int error = 0;
	ProcessHandle handle = startOurs(command, error);
	return {handle, error};
}

OpenResult openDocument(const std::string &file, const std::string &folder)
{
	if (pass::fileKind(file) == pass::FileKind::none)
		return {false, ENOENT};
	Streams streams;
	if (!openStreams(streams, std::string()))
		return {false, errno};
	HostCommand command;
	command.folder = folder;
	command.argv = {"xdg-open", file};
	command.descriptors = {{0, streams.input}, {1, streams.output}, {2, streams.error}};
	int error = 0;
	ProcessHandle opener = startOurs(command, error);
	return {false, error, opener};
}

ProcessId processId(ProcessHandle handle)
{
	return stateOf(handle).id;
}

// The helper collects what it started as soon as it ends: the id is free then.
bool idStillReserved(ProcessHandle handle)
{
	return !stateOf(handle).exited;
}

// The kernel gives no process an id while a session still has it: the members found under the ended leader's id
// after its start are its session's.
std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle handle)
{
	const HostState &state = stateOf(handle);
	std::vector<ProcessRecord> members;
	const HostListing *listing = state.ours && state.exited ? pass::current() : nullptr;
	if (!listing)
		return members;
	for (const HostProcess &process : listing->processes)
		if (process.sessionId == state.id && process.id != state.id && process.started >= state.started)
			members.push_back({process.id, process.parentId, process.sessionId, process.started});
	return members;
}

std::uint64_t startTime(ProcessHandle handle)
{
	return stateOf(handle).started;
}

std::string executablePath(ProcessHandle handle)
{
	const HostProcess *process = live(stateOf(handle));
	return process ? process->executable : std::string();
}

bool ownedByThisUser(ProcessHandle handle)
{
	const HostProcess *process = live(stateOf(handle));
	return process && process->userId == getuid();
}

ProcessId sessionId(ProcessHandle handle)
{
	const HostProcess *process = live(stateOf(handle));
	return process ? process->sessionId : 0;
}

ProcessHandle openProcess(ProcessId id)
{
	const HostProcess *process = pass::one(id, {});
	if (!process) {
		lastErrorValue = ESRCH;
		return nullptr;
	}
	return handleFor(*process, false);
}

std::optional<ExitStatus> exitStatus(ProcessHandle handle)
{
	helper().deliverHeardEnds();
	const HostState &state = stateOf(handle);
	if (state.exited)
		return state.status;
	return std::nullopt;
}

Termination terminate(ProcessHandle handle, Request request)
{
	const int signal = request == Request::ask ? SIGTERM : SIGKILL;
	const auto state = static_cast<HostHandle *>(handle)->state;
	if (state->exited) {
		lastErrorValue = ESRCH;
		return Termination::failed;
	}
	if (state->ours) {
		const std::string error = helper().signalGroupNow(state->id, signal, pass::callTimeoutMs);
		if (!error.empty()) {
			lastErrorValue = ESRCH;
			return Termination::failed;
		}
		return Termination::underway;
	}
	// This user's, whoever the process was when the handle was made.
	const std::vector<HostIdentity> target = {
		{state->id, static_cast<std::uint32_t>(getuid()), state->started, state->executable}};
	const auto output =
		outputNow(helper(), checkedSignalCommand(request, target), pass::outputDeadline,
			  [&target](const std::string &text) { return parseCheckedSignal(text, target).has_value(); });
	const auto outcomes = output ? parseCheckedSignal(*output, target) : std::nullopt;
	if (!outcomes) {
		lastErrorValue = EIO;
		return Termination::failed;
	}
	switch (outcomes->front().verdict) {
	case SignalVerdict::signalled:
		track(state);
		return Termination::underway;
	case SignalVerdict::gone:
	case SignalVerdict::otherStart:
		noteEnd(*state, unknownExit);
		lastErrorValue = ESRCH;
		return Termination::failed;
	case SignalVerdict::otherUser:
	case SignalVerdict::otherExecutable:
	case SignalVerdict::failed:
		break;
	}
	lastErrorValue = EPERM;
	return Termination::failed;
}

// Ours end as the helper tells; the others as a listing shows, taken once per wait.
void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout)
{
	const auto until = timers::now() + std::min(timeout, pollInterval);
	const auto anyEnded = [&handles] {
		return std::any_of(handles.begin(), handles.end(),
				   [](ProcessHandle handle) { return stateOf(handle).exited; });
	};
	for (helper().deliverHeardEnds(); !anyEnded() && timers::now() < until; helper().deliverHeardEnds())
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	const bool othersWatched = std::any_of(handles.begin(), handles.end(), [](ProcessHandle handle) {
		return !stateOf(handle).ours && !stateOf(handle).exited;
	});
	if (anyEnded() || !othersWatched)
		return;
	for (ProcessHandle handle : handles)
		track(static_cast<HostHandle *>(handle)->state);
	takeListing();
}

void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit)
{
	const auto state = static_cast<HostHandle *>(handle)->state;
	if (state->exited) {
		const ExitStatus status = state->status;
		timers::schedule(std::chrono::milliseconds(0),
				 [onExit = std::move(onExit), status] { onExit(status); });
		return;
	}
	state->onExit.push_back(std::move(onExit));
	track(state);
}

// OBS as the host sees it: the process with its start time and its command line. The sandbox's own id names another
// process on the host, or none.
ProcessId ownProcessId()
{
	static ProcessId found = 0;
	if (found != 0)
		return found;
	nix::StatFields own;
	std::vector<std::string> words;
	const HostListing *listing = pass::current();
	if (!listing || !nix::readStat(getpid(), own) || !nix::readCommandLine(getpid(), words))
		return static_cast<ProcessId>(getpid());
	ProcessId match = 0;
	for (const HostProcess &process : listing->processes) {
		if (process.started != own.started || process.arguments != words)
			continue;
		if (match != 0)
			return static_cast<ProcessId>(getpid());
		match = process.id;
	}
	found = match;
	return match != 0 ? match : static_cast<ProcessId>(getpid());
}

std::string bootId()
{
	static std::string boot;
	if (boot.empty()) {
		if (const HostListing *listing = pass::current())
			boot = listing->bootId;
	}
	return boot;
}

void closeHandle(ProcessHandle handle)
{
	delete static_cast<HostHandle *>(handle);
}

int lastError()
{
	return lastErrorValue;
}

void shutdown()
{
	timers::cancel(pollTimer);
	pollTimer = 0;
	polled.clear();
	held.clear();
	pass::shutdown();
}

} // namespace host

} // namespace platform::flatpak
