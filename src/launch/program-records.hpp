#pragma once

// What entryStatus needs beyond the registry, private to launch/ and its tests: which entry each started process
// belongs to, and the last outcome of each entry's start (failed with a reason, or a document opened).
#include "platform/platform.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

struct Loadout;
struct ProgramEntry;

// An entry of a loadout as the states name it: by loadout and whole command (folder, file, arguments); identical
// entries of a loadout are one program. The loadout is told by its identity in this run, which outlives renames and
// tells two loadouts of one name apart; its name, as it was at the start, names the entry's output log.
struct EntryRef {
	std::string loadout;
	std::size_t index = 0;
	std::string path;
	std::string executable;
	std::string shownName;
	std::string arguments{};
	// 0: a program started apart from any loadout.
	std::uint64_t loadoutId = 0;

	static EntryRef of(const Loadout &loadout, std::size_t index, const ProgramEntry &entry);
	bool names(std::uint64_t loadoutIdentity, const ProgramEntry &entry) const;
	// The same command, whichever loadout holds it.
	bool runs(const ProgramEntry &entry) const;
};

// A start of the entry begins: its earlier outcome no longer counts.
void recordStartAttempt(const EntryRef &entry);
// The start failed with the system's error number, or the opener exited with that status; logs the reason.
void recordStartFailure(const EntryRef &entry, int error);
void recordOpenerFailure(const EntryRef &entry, int status);
void recordOpened(const EntryRef &entry);
// The entry failed for that reason, in words; logs it.
void recordFailure(const EntryRef &entry, const std::string &reason);

// A process started for the entry: watched for its exit, announced as started.
void trackProcess(platform::ProcessHandle handle, const EntryRef &entry);
// The closer has asked it to end: its exit is then no failure.
void markEnding(platform::ProcessHandle handle);
// Its handle is about to be closed.
void forgetProcess(platform::ProcessHandle handle);

// The entry the process was started for; null for one of no entry.
const EntryRef *entryOf(platform::ProcessHandle handle);
// The name the entry's loadout has now in the configuration; the one it had at the start when no loadout has its
// identity any more.
std::string loadoutNameOf(const EntryRef &entry);
// The open handles of processes started for the entry of the loadout of that identity.
std::vector<platform::ProcessHandle> processesOf(std::uint64_t loadoutId, const ProgramEntry &entry);
// The open handles of processes started for the same command in other loadouts.
std::vector<platform::ProcessHandle> processesElsewhere(std::uint64_t loadoutId, const ProgramEntry &entry);

enum class RecordedOutcome { None, Opened, Failed };
struct EntryOutcome {
	RecordedOutcome kind = RecordedOutcome::None;
	std::string reason;
};
EntryOutcome outcomeOf(std::uint64_t loadoutId, const ProgramEntry &entry);

// The last outcome of each entry's start, by loadout identity and command, as the registry keeps them.
struct EntryOutcomes {
	using Key = std::tuple<std::uint64_t, std::string, std::string, std::string>;
	std::map<Key, EntryOutcome> byEntry;
};

// For the unload: forgets every outcome and the records of processes whose handles were let go.
void forgetProgramRecords();
