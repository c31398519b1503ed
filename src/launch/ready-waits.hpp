#pragma once

// Entries that must be ready before the rest of their loadout starts. An entry with a ready check is starting from its
// start until the check passes (its port answers, or it still runs after its seconds), its timeout passes (it is left
// running, "not ready after N s") or it ends (it fails); the entries after it in the launch are held until then and
// launched as the loadout holds them at that moment, their own delays counting from then. The checks are timers on the
// event loop, each looking at a port without waiting. Whatever drops waiting starts drops these too.
#include "program-records.hpp"
#include "config/config.hpp"
#include "platform/platform.hpp"
#include "platform/timers.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Loadout;
struct LaunchedProcess;
struct ProgramEntry;

// How often a port is looked at while its program is starting.
constexpr std::chrono::milliseconds readyLookStep{100};

// For an entry with a ready check, just started, or found running (process: its record, or null for a program of its
// name not started here): the check begins, the first look made now; ready at once, the entries held for it go on now.
// A program found running has run its seconds. An entry already being checked goes on with that check.
void checkReadiness(const EntryRef &ref, const ProgramEntry &entry, const std::shared_ptr<LaunchedProcess> &process,
		    bool justStarted);
// For an entry with a ready check whose start did not come to a check (it failed, or a document was opened): the
// entries held for it go on.
void startCameToNoCheck(const EntryRef &ref);
// The process of a starting entry has ended: the entry fails, unless its end was asked for or already failed it, and
// the entries held for it go on.
void readyWaitEnded(const std::shared_ptr<LaunchedProcess> &process, platform::ExitStatus status);

// Whether the entries after this one must wait: it is starting, or its delayed start, which will be, is pending.
bool holdsTheRest(const Loadout &loadout, const ProgramEntry &entry);
// Holds those entries of the loadout, by their places there, until that entry is ready.
void holdUntilReady(const Loadout &loadout, const ProgramEntry &entry, const std::vector<std::size_t> &held,
		    std::uint64_t launchTag);

struct StartingStatus {
	std::string reason; // what it waits for, in words
	platform::ProcessId processId = 0;
};
// The check under way for that entry; nothing when it is not starting.
std::optional<StartingStatus> startingOf(const Loadout &loadout, const ProgramEntry &entry);
// Why this entry is held, in words: the entry it waits for, or the host; nothing when it is not held.
std::optional<std::string> heldReason(const Loadout &loadout, const ProgramEntry &entry);
// Why a running process is running unready: "not ready after N s"; empty for any other.
std::string notReadyReasonOf(platform::ProcessHandle handle);

// The counterparts of the waiting starts' drops: every check and held entry, those of an entry (Stop on its row), of
// a launch's tag, and of entries no longer held switched on by their loadout.
void cancelReadyWaits();
void cancelReadyWait(const Loadout &loadout, const ProgramEntry &entry);
void cancelReadyWaitsOf(std::uint64_t launchTag);
// Takes the entry out of the entries held, leaving what is held for it: Start on its row. True when it was held.
bool dropFromHold(const Loadout &loadout, const ProgramEntry &entry);
void dropReadyWaitsNoLongerWanted();

// The launcher's: launches those entries of the loadout in the order given, as a launch of that tag does; answered
// when what the launch asks of the host is at hand (host-turns.hpp).
void launchHeldEntries(const Loadout &loadout, const std::vector<std::size_t> &entries, std::uint64_t launchTag,
		       bool answered = false);

// As the registry keeps them, by loadout identity and command: the checks under way, the entries held, and the
// processes whose check timed out.
struct ReadyWaits {
	struct Check {
		EntryRef entry;
		ReadyCheck check;
		int timeout = 0;
		std::weak_ptr<LaunchedProcess> process;
		timers::Clock::time_point since{};
		timers::Clock::time_point deadline{};
		timers::Id look = 0;
		platform::PortProbe probe = -1;
		std::uint64_t launchTag = 0;
	};
	std::map<std::string, Check> checks;
	struct Held {
		std::string after; // the key of the entry awaited; empty for the host (host-turns.hpp)
		std::string afterName;
		std::uint64_t loadoutId = 0;
		std::uint64_t launchTag = 0;
		std::vector<std::string> entries; // their keys, in order
		// For the host: which turn of a launch it is, its timer once the answers have come, and the loadout as
		// launched, saved or not.
		std::uint64_t turn = 0;
		timers::Id next = 0;
		std::shared_ptr<const Loadout> launched;
	};
	std::vector<Held> held;
	std::uint64_t lastTurn = 0;
	struct NotReady {
		std::weak_ptr<LaunchedProcess> process;
		int timeout = 0;
	};
	std::map<platform::ProcessHandle, NotReady> notReady;
};

// A group of those entries of the loadout, by their places there, awaiting nothing yet.
ReadyWaits::Held heldOf(const Loadout &loadout, const std::vector<std::size_t> &held, std::uint64_t launchTag);
// Launches what the group held, as its loadout holds it now (for the host: as launched); an entry removed or switched
// off meanwhile is left out.
void launchHeld(const ReadyWaits::Held &group, bool answered);
