#pragma once

// What entryStatus needs beyond the registry, private to launch/ and its tests: which entry each started process
// belongs to, and the last outcome of each entry's start (failed with a reason, or a document opened).
#include "platform/platform.hpp"

#include <cstddef>
#include <string>
#include <vector>

struct ProgramEntry;

// An entry of a loadout as the states name it: by loadout and whole command (folder, file, arguments); identical
// entries of a loadout are one program.
struct EntryRef {
	std::string loadout;
	std::size_t index = 0;
	std::string path;
	std::string executable;
	std::string shownName;
	std::string arguments{};

	static EntryRef of(const std::string &loadout, std::size_t index, const ProgramEntry &entry);
	bool names(const std::string &loadoutName, const ProgramEntry &entry) const;
	// The same command, whichever loadout holds it.
	bool runs(const ProgramEntry &entry) const;
};

// A start of the entry begins: its earlier outcome no longer counts.
void recordStartAttempt(const EntryRef &entry);
// The start failed with the system's error number, or the opener exited with that status; logs the reason.
void recordStartFailure(const EntryRef &entry, int error);
void recordOpenerFailure(const EntryRef &entry, int status);
void recordOpened(const EntryRef &entry);

// A process started for the entry: watched for its exit, announced as started.
void trackProcess(platform::ProcessHandle handle, const EntryRef &entry);
// The closer has asked it to end: its exit is then no failure.
void markEnding(platform::ProcessHandle handle);
// Its handle is about to be closed.
void forgetProcess(platform::ProcessHandle handle);

// The entry the process was started for; null for one of no entry.
const EntryRef *entryOf(platform::ProcessHandle handle);
// The open handles of processes started for the entry.
std::vector<platform::ProcessHandle> processesOf(const std::string &loadout, const ProgramEntry &entry);
// The open handles of processes started for the same command in other loadouts.
std::vector<platform::ProcessHandle> processesElsewhere(const std::string &loadout, const ProgramEntry &entry);

enum class RecordedOutcome { None, Opened, Failed };
struct EntryOutcome {
	RecordedOutcome kind = RecordedOutcome::None;
	std::string reason;
};
EntryOutcome outcomeOf(const std::string &loadout, const ProgramEntry &entry);

// For the unload and the tests: forgets every outcome and tracked process.
void forgetProgramRecords();
