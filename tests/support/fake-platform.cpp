/*
 * Answers the platform and timers calls from one in-memory singleton, so code under test meets
 * scripted processes and a clock moved by hand. The calls read the scripted fields, change the
 * process table and log what was requested, for a test to inspect afterwards. Queries by handle go
 * through processOf, from open handle to id to table entry. A scheduled end sits in endsAt until
 * endDueProcesses applies it, and exit callbacks wait for deliverExits, which advance runs around
 * the timers.
 */
#include "fake-platform.hpp"

#include "launch/platform/timers.hpp"
#include "launch/program-arguments.hpp"

#include <algorithm>
#include <utility>
#include <cstdint>

FakePlatform &FakePlatform::instance()
{
	static FakePlatform fake;
	return fake;
}

// Assigns in place, so a reference to the singleton stays valid, while pointers into the old
// process table do not.
void FakePlatform::reset()
{
	*this = FakePlatform();
}

void FakePlatform::answerAhead()
{
	// The list is emptied before the first callback runs, so a callback that asks ahead again adds
	// to the new list and waits for the next answerAhead.
	for (Ahead &ahead : std::exchange(askedAhead, {}))
		ahead.then();
}

FakeProcess &FakePlatform::add(FakeProcess process)
{
	// The returned reference points into a vector: a later add, also one made by startProcess or
	// openDocument, may move the entries, so keep the id instead.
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
	// Values follow the map's size: 0x10000, then 0x10010. closeHandle keeps its entries, so a
	// closed handle's value is not given out again before a reset.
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

void FakePlatform::endDueProcesses()
{
	for (FakeProcess &process : processes) {
		if (process.endsAt && *process.endsAt <= now)
			process.alive = false;
	}
}

void FakePlatform::deliverExits()
{
	for (auto watch = exitWatches.begin(); watch != exitWatches.end();) {
		const FakeProcess *process = find(watch->id);
		if (process && process->alive) {
			++watch;
			continue;
		}
		// The callback may add watches or start processes, so it and the status are taken out and
		// the watch erased first. The scan then restarts from the beginning, because the iterator
		// may no longer be valid.
		const std::function<void(platform::ExitStatus)> onExit = std::move(watch->onExit);
		const platform::ExitStatus status = process ? process->exitCode : platform::unknownExit;
		exitWatches.erase(watch);
		onExit(status);
		watch = exitWatches.begin();
	}
}

void FakePlatform::exit(platform::ProcessId id, platform::ExitStatus code)
{
	// The id must be in the table. Watches hear of the end at the next deliverExits, not from
	// here.
	FakeProcess *process = find(id);
	process->alive = false;
	process->exitCode = code;
}

void FakePlatform::advance(std::chrono::milliseconds by)
{
	// With the clock at 0 and timers due at 100 and 300, advancing by 200 runs the first at 100
	// and stops at 200 with the second still pending. A timer scheduled by a callback also runs in
	// this call if it falls due by then.
	const std::chrono::milliseconds until = now + by;
	deliverExits();
	for (;;) {
		// The earliest due; of timers due together, the one scheduled first.
		auto next = std::min_element(timers.begin(), timers.end(),
					     [](const Timer &a, const Timer &b) { return a.due < b.due; });
		if (next == timers.end() || next->due > until)
			break;
		// A blocking wait or a slow request may have carried the clock past this timer's due time;
		// it then runs late instead of turning the clock back.
		now = std::max(now, next->due);
		endDueProcesses();
		const std::function<void()> callback = std::move(next->callback);
		// Erased before the call, since the callback may schedule or cancel timers and so
		// invalidate the iterator.
		timers.erase(next);
		callback();
		deliverExits();
	}
	now = until;
	endDueProcesses();
	deliverExits();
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

static FakeProcess *processOf(platform::ProcessHandle handle)
{
	// The open check comes first so that the map's operator[] does not insert an entry for an
	// unknown handle. Ended processes are still returned; callers check alive themselves.
	return fake().isOpen(handle) ? fake().find(fake().handles[handle].id) : nullptr;
}

// From now, after the given time; nothing: never.
static void endAfter(FakeProcess &process, const std::optional<std::chrono::milliseconds> &after)
{
	if (!after)
		return;
	const std::chrono::milliseconds at = fake().now + *after;
	// The earlier end wins: asked at 0 with 500 to go, then forced at 100 with 50 to go, it ends
	// at 150. A delay of zero takes effect in the call below.
	process.endsAt = process.endsAt ? std::min(*process.endsAt, at) : at;
	fake().endDueProcesses();
}

namespace timers {

Clock::time_point now()
{
	return Clock::time_point(fake().now);
}

Id schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
	fake().timers.push_back({++fake().lastTimer, fake().now + delay, std::move(callback)});
	return fake().lastTimer;
}

void cancel(Id id)
{
	auto &pending = fake().timers;
	// Cancelling a timer that already fired, or is just running its callback, changes nothing,
	// because advance has removed it.
	pending.erase(std::remove_if(pending.begin(), pending.end(),
				     [id](const FakePlatform::Timer &timer) { return timer.id == id; }),
		      pending.end());
}

} // namespace timers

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

bool listEveryUsersProcesses(std::vector<ProcessRecord> &records)
{
	return listProcesses(records);
}

bool anyProcessNamed(const std::function<bool(ProcessId, std::string_view)> &matches)
{
	fake().snapshotCount++;
	if (fake().snapshotFails)
		return false;
	for (const FakeProcess &process : fake().processes) {
		if (process.alive && matches(process.id, process.name))
			return true;
	}
	return false;
}

bool commandLineOf(ProcessId id, std::vector<std::string> &words)
{
	for (const FakeProcess &process : fake().processes) {
		// Skips ended entries, so a living process is found even when an older one with the same
		// id stands before it, where find would return the older.
		if (process.alive && process.id == id) {
			words = process.commandLine.empty() ? std::vector<std::string>{process.name}
							    : process.commandLine;
			return true;
		}
	}
	return false;
}

std::vector<std::string> argumentWords(const std::string &arguments)
{
	return splitArguments(arguments);
}

bool startsAsProcess(const std::string &, const std::string &executable)
{
	// The comparison is case-sensitive: "tool" and "tool.exe" start as processes, "notes.txt" and
	// "TOOL.EXE" do not.
	const size_t dot = executable.find_last_of('.');
	return dot == std::string::npos || executable.compare(dot, std::string::npos, ".exe") == 0;
}

// The tests run on Linux: the filter of the backend beside them.
const char *programFileFilter()
{
	return "All Files (*)";
}

std::string hostPathOf(const std::string &chosen)
{
	return chosen;
}

bool hostHasFile(const std::string &)
{
	return false;
}

bool canStartMinimized()
{
	return fake().minimizedStarts;
}

StartResult startProcess(const std::string &fullPath, const std::string &folder, bool minimized, bool,
			 const std::string &arguments, const std::string &)
{
	// Logged before the scripted failure is decided, so failed starts appear in calls too.
	fake().calls.push_back({"start", fullPath, folder, minimized, arguments, fake().lookDepth > 0});
	if (fake().startError && (fake().failStartOf.empty() || fake().failStartOf == fullPath))
		return {nullptr, fake().startError};
	FakeProcess process;
	process.id = fake().nextId++;
	process.parentId = 1;
	process.name = baseName(fullPath);
	process.image = fullPath;
	process.started = ++fake().clock;
	fake().add(process);
	return {fake().handleFor(process.id), 0};
}

OpenResult openDocument(const std::string &fullPath, const std::string &folder)
{
	fake().calls.push_back({"open", fullPath, folder, false, "", fake().lookDepth > 0});
	// Unwatched, the result is known at once: 42 counts as opened, 31 as failed with that code.
	// Otherwise the caller gets a handle and learns the outcome from the opener's exit status.
	if (!fake().opener.watched)
		return {fake().openCode > 32, fake().openCode};
	FakeProcess opener;
	opener.id = fake().nextId++;
	opener.parentId = 1;
	opener.name = "xdg-open";
	opener.started = ++fake().clock;
	opener.exitCode = fake().opener.status;
	// The end is set on the stored entry that add returns, as the local opener is only copied into
	// the table.
	endAfter(fake().add(opener), fake().opener.exitsAfter);
	return {false, 0, fake().handleFor(opener.id)};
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
	// An ended process keeps its id until it is marked reaped, so alive plays no part here.
	FakeProcess *process = processOf(handle);
	return process && !process->reaped;
}

std::vector<ProcessRecord> sessionWhenFreed(ProcessHandle handle)
{
	std::vector<ProcessRecord> members;
	const FakeProcess *leader = processOf(handle);
	for (const FakeProcess &process : fake().processes) {
		// The bound is strict: with freedAt 105, a member started at 104 is listed and one started
		// at 105 is not. With freedAt left at 0 the list is empty.
		if (leader && process.sessionId == leader->id && process.started < leader->freedAt)
			members.push_back({process.id, process.parentId, process.sessionId, process.started});
	}
	return members;
}

std::uint64_t startTime(ProcessHandle handle)
{
	FakeProcess *process = processOf(handle);
	return process ? process->started : 0;
}

ProcessHandle openProcess(ProcessId id)
{
	FakeProcess *process = fake().find(id);
	if (!process || !process->alive || process->refusesOpen) {
		fake().error = 87;
		return nullptr;
	}
	// Changes the start time in the table, so a caller comparing startTime with the one it noted
	// earlier can tell that the id now names another process.
	if (process->startedWhenOpened)
		process->started = process->startedWhenOpened;
	return fake().handleFor(id);
}

std::optional<ExitStatus> exitStatus(ProcessHandle handle)
{
	FakeProcess *process = processOf(handle);
	// A closed or unknown handle gives unknownExit rather than nothing, which would mean still
	// running.
	if (!process)
		return unknownExit;
	return process->alive ? std::nullopt : std::optional<ExitStatus>(process->exitCode);
}

std::string executablePath(ProcessHandle handle)
{
	const FakeProcess *process = processOf(handle);
	return process && process->alive ? process->executable() : std::string();
}

bool ownedByThisUser(ProcessHandle handle)
{
	const FakeProcess *process = processOf(handle);
	return process && !process->anotherUsers;
}

Termination terminate(ProcessHandle handle, Request request)
{
	FakeProcess *process = processOf(handle);
	// Ending here leads into the failure branch below, so this request is neither logged nor takes
	// time.
	if (process && process->endsAtRequest)
		process->alive = false;
	if (!process || !process->alive || process->refusesTermination) {
		fake().error = 5;
		return Termination::failed;
	}
	// Logged with the time before the request's own duration: with requestTakes 20, a request at
	// 100 is logged at 100, and an end 50 later falls at 170.
	fake().requests.push_back({process->id, request, fake().now});
	fake().now += fake().requestTakes;
	if (request == Request::ask)
		fake().terminated.push_back(process->id);
	if (fake().terminationEndsAtOnce) {
		process->alive = false;
		return Termination::ended;
	}
	endAfter(*process, request == Request::ask ? process->endsAfterAsking : process->endsAfterForcing);
	return Termination::underway;
}

// Stands still until a process ends or the time is up, as a blocking wait does: no timer runs meanwhile.
void awaitEnd(const std::vector<ProcessHandle> &handles, std::chrono::milliseconds timeout)
{
	fake().waits.push_back(timeout);
	std::chrono::milliseconds until = fake().now + timeout;
	// One handle whose process has ended, or that is closed, returns at once without moving the
	// clock. Otherwise the earliest scheduled end shortens the wait; with no handles it lasts the
	// whole timeout.
	for (ProcessHandle handle : handles) {
		const FakeProcess *process = processOf(handle);
		if (!process || !process->alive)
			return;
		if (process->endsAt)
			until = std::min(until, *process->endsAt);
	}
	// An end may already be overdue after a slow request, and must not turn the clock back.
	fake().now = std::max(fake().now, until);
	fake().endDueProcesses();
}

void watchExit(ProcessHandle handle, std::function<void(ExitStatus status)> onExit)
{
	// Keeps the id, not the handle, so the watch outlives closeHandle. For a process already
	// ended, the callback still waits for deliverExits.
	fake().exitWatches.push_back({fake().handles[handle].id, std::move(onExit)});
}

ProcessId ownProcessId()
{
	return fake().ownId;
}

std::string bootId()
{
	return fake().boot;
}

void lookAtStates(const std::function<void()> &look)
{
	// A counter rather than a flag, so that the end of a nested look does not end the outer one
	// for the calls logged after it.
	fake().lookDepth++;
	look();
	fake().lookDepth--;
}

bool askAhead(const std::vector<std::string> &files, std::function<void()> then)
{
	if (!fake().asksAhead)
		return false;
	fake().askedAhead.push_back({files, std::move(then)});
	return true;
}

ProcessId sessionId(ProcessHandle handle)
{
	const FakeProcess *process = processOf(handle);
	return process && process->alive ? process->sessionId : 0;
}

bool fileExists(const std::string &fullPath)
{
	const std::vector<std::string> &missing = fake().missingFiles;
	return std::find(missing.begin(), missing.end(), fullPath) == missing.end();
}

// As on Windows, whose numbers the scripted starts and the shell's results use.
const char *errorReason(int error)
{
	switch (error) {
	case 2:
		return "file not found";
	case 5:
		return "permission denied";
	case 31:
		return "no application opens this file";
	default:
		return nullptr;
	}
}

void closeHandle(ProcessHandle handle)
{
	auto found = fake().handles.find(handle);
	// The entry stays in the map marked closed, so a second close is counted, as is closing a
	// handle never given out.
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

PortProbe beginPortProbe(std::uint16_t port)
{
	fake().probesBegun++;
	fake().openProbes[++fake().lastProbe] = port;
	return fake().lastProbe;
}

PortAnswer lookAtPortProbe(PortProbe probe)
{
	// The port is checked at each look, so a test can add it to listeningPorts after the probe
	// began. An ended or unknown probe counts as refused.
	const auto found = fake().openProbes.find(probe);
	if (found == fake().openProbes.end())
		return PortAnswer::refused;
	return fake().listeningPorts.count(found->second) ? PortAnswer::accepted : PortAnswer::refused;
}

void endPortProbe(PortProbe probe)
{
	fake().openProbes.erase(probe);
}

void shutdown() {}

} // namespace platform
