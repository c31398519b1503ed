#include "program-records.hpp"
#include "failure-reasons.hpp"
#include "launched-state.hpp"
#include "output-log.hpp"
#include "state-events.hpp"
#include "platform/timers.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"

#include <util/base.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace {

struct Tracked {
	EntryRef entry;
	timers::Clock::time_point started;
	bool ending = false;
};

// By handle while it is open; an exit watch keeps its own reference, so a handle closed first loses no event.
std::map<platform::ProcessHandle, std::shared_ptr<Tracked>> tracked;

using EntryKey = std::tuple<std::uint64_t, std::string, std::string, std::string>;
std::map<EntryKey, EntryOutcome> outcomes;

EntryKey keyOf(std::uint64_t loadoutId, const std::string &path, const std::string &executable,
	       const std::string &arguments)
{
	return {loadoutId, path, executable, arguments};
}

EntryKey keyOf(const EntryRef &entry)
{
	return keyOf(entry.loadoutId, entry.path, entry.executable, entry.arguments);
}

// A program that exits this soon with a failing status did not really start.
constexpr std::chrono::seconds exitAtOnce{2};

void announce(ProgramEvent::Kind kind, const EntryRef &entry)
{
	announceProgramEvent({kind, entry.loadout, entry.index, entry.shownName});
}

void fail(const EntryRef &entry, const std::string &reason)
{
	outcomes[keyOf(entry)] = {RecordedOutcome::Failed, reason};
	blog(LOG_INFO, "Reason for '%s': %s", logText(entry.executable).c_str(), reason.c_str());
	stateChanged();
}

// Any code but 0 is a failure: Windows's NTSTATUS codes, such as a crash's, read as negative numbers.
void onExit(const std::shared_ptr<Tracked> &process, platform::ExitStatus status)
{
	if (!process->ending && status != 0 && status != platform::unknownExit &&
	    timers::now() - process->started < exitAtOnce)
		fail(process->entry,
		     exitedAtOnceReason(status, lastOutputLine(outputLogPath(
							process->entry.loadout, process->entry.path,
							process->entry.executable, process->entry.arguments))));
	announce(ProgramEvent::Exited, process->entry);
	// A leader's end records the members of its session.
	saveLaunchedState();
}

} // namespace

EntryRef EntryRef::of(const Loadout &loadout, std::size_t index, const ProgramEntry &entry)
{
	return {loadout.name, index, entry.path, entry.executable, entry.shownName(), entry.arguments, loadout.id};
}

bool EntryRef::names(std::uint64_t loadoutIdentity, const ProgramEntry &entry) const
{
	return loadoutId == loadoutIdentity && runs(entry);
}

bool EntryRef::runs(const ProgramEntry &entry) const
{
	return path == entry.path && executable == entry.executable && arguments == entry.arguments;
}

void recordStartAttempt(const EntryRef &entry)
{
	if (outcomes.erase(keyOf(entry)))
		stateChanged();
}

void recordStartFailure(const EntryRef &entry, int error)
{
	fail(entry, startFailureReason(error));
}

void recordOpenerFailure(const EntryRef &entry, int status)
{
	fail(entry, openerFailureReason(status));
}

void recordOpened(const EntryRef &entry)
{
	outcomes[keyOf(entry)] = {RecordedOutcome::Opened, std::string()};
	stateChanged();
}

void trackProcess(platform::ProcessHandle handle, const EntryRef &entry)
{
	auto process = std::make_shared<Tracked>(Tracked{entry, timers::now()});
	tracked[handle] = process;
	platform::watchExit(handle, [process](platform::ExitStatus status) { onExit(process, status); });
	announce(ProgramEvent::Started, entry);
}

void markEnding(platform::ProcessHandle handle)
{
	const auto found = tracked.find(handle);
	if (found != tracked.end())
		found->second->ending = true;
	stateChanged();
}

void forgetProcess(platform::ProcessHandle handle)
{
	if (tracked.erase(handle))
		stateChanged();
}

const EntryRef *entryOf(platform::ProcessHandle handle)
{
	const auto found = tracked.find(handle);
	return found == tracked.end() ? nullptr : &found->second->entry;
}

std::string loadoutNameOf(const EntryRef &entry)
{
	for (const Loadout &loadout : Config::instance().loadouts) {
		if (entry.loadoutId != 0 && loadout.id == entry.loadoutId)
			return loadout.name;
	}
	return entry.loadout;
}

std::vector<platform::ProcessHandle> processesOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	std::vector<platform::ProcessHandle> handles;
	for (const auto &process : tracked) {
		if (process.second->entry.names(loadoutId, entry))
			handles.push_back(process.first);
	}
	return handles;
}

std::vector<platform::ProcessHandle> processesElsewhere(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	std::vector<platform::ProcessHandle> handles;
	for (const auto &process : tracked) {
		const EntryRef &started = process.second->entry;
		if (started.loadoutId != 0 && started.loadoutId != loadoutId && started.runs(entry))
			handles.push_back(process.first);
	}
	return handles;
}

EntryOutcome outcomeOf(std::uint64_t loadoutId, const ProgramEntry &entry)
{
	const auto found = outcomes.find(keyOf(loadoutId, entry.path, entry.executable, entry.arguments));
	return found == outcomes.end() ? EntryOutcome() : found->second;
}

void forgetProgramRecords()
{
	tracked.clear();
	outcomes.clear();
	cancelStateNotice();
}
