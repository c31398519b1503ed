#pragma once

// Starting a loadout's programs, one entry's or one program apart from any loadout.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct EntryRef;
struct Loadout;
struct ProgramEntry;

// Starts every program of the named loadout (the current loadout when name is empty) that is not running yet.
bool launchLoadout(const std::string &name);
// The same for the loadout at that place in the list, which two loadouts of one name tell apart.
bool launchLoadoutAt(std::size_t index);
bool launchProgram(const ProgramEntry &entry);

// What one launch of a loadout did, counted when it returned: delayed entries are still waiting then.
struct LaunchSummary {
	bool found = false;
	int started = 0; // programs started and documents opened
	int alreadyRunning = 0;
	int failed = 0;
	int waiting = 0;
	int disabled = 0;
	struct Failure {
		std::string name;   // as the window shows it
		int error;          // the system's number
		std::string reason; // in words
	};
	std::vector<Failure> failures;
	// What each entry launched was counted as, in the loadout's order, by its place in the loadout.
	enum class Count { Started, AlreadyRunning, Failed, Waiting, Disabled };
	std::vector<std::pair<std::size_t, Count>> counted;
	// Tells this launch from every other of the run; 0 when nothing was launched.
	std::uint64_t launchId = 0;
};
// Told of every launch of a loadout or of one of its entries as it returns, with the loadout as it was launched;
// one observer at a time, none with an empty function.
void observeLaunches(std::function<void(const Loadout &loadout, const LaunchSummary &summary)> observer);
// Launches as launchLoadout does (the current loadout when name is empty) and says what came of it. A launch tag other
// than 0 marks what it starts, so that closeProgramsLaunchedBy can end just that.
LaunchSummary launchLoadoutSummarized(const std::string &name, std::uint64_t launchTag = 0);
LaunchSummary launchLoadoutAtSummarized(std::size_t index, std::uint64_t launchTag = 0);
// One entry of the loadout at that place, by the rules of a loadout's launch (switched off, delayed, running); one that
// waits (for its delay, its restart or an entry it is held for) starts now instead, and what is held for it waits on.
LaunchSummary launchEntryAtSummarized(std::size_t loadoutIndex, std::size_t entryIndex);
// The same for a loadout as the caller holds it, saved or not (the settings window's draft).
LaunchSummary launchGivenLoadoutSummarized(const Loadout &loadout);
LaunchSummary launchGivenEntrySummarized(const Loadout &loadout, std::size_t entryIndex);
// launchProgram for the entry at that place of a loadout, in a launch of that tag.
bool launchProgramTagged(const EntryRef &ref, const ProgramEntry &entry, std::uint64_t launchTag);

// The file dialog's filter for picking a program: one that shows every file a loadout can hold.
const char *programFileFilter();
// Whether an entry's "minimised" flag means anything here.
bool canStartMinimized();
// The path to keep in an entry for a file the file dialog chose: the one the programs started see it by; empty when
// they cannot reach it by any path known here (inside a Flatpak sandbox, a file only the document portal lends).
std::string storedPathOfChosen(const std::string &chosen);
// Inside a Flatpak sandbox, whether the host has a file at the path, where the window's own look may find none.
bool hostHasFile(const std::string &fullPath);
// Whether the file at that path starts as a program, which takes arguments; any other file is opened as a document.
bool startsAsProgram(const std::string &fullPath);
