#pragma once

// Documents handed to an opener that decides on its own time (Linux's xdg-open), private to launch/ and its tests.
// Some openers run as long as the application they start, whose exit status says nothing about opening, so each is
// watched for a limited time only: an exit within it tells the outcome, an opener still running at its end has
// opened the document. The line is written once that is known; a later exit is not logged.
#include "platform/platform.hpp"
#include "program-records.hpp"
#include "platform/timers.hpp"

#include <chrono>
#include <string>
#include <vector>

constexpr std::chrono::milliseconds openerWatch{2000};

// Takes over the opener's handle; the entry's file name is the one the lines name, and its state learns the outcome.
void watchOpener(const EntryRef &document, platform::ProcessHandle opener);

// For the unload: logs the outcomes known by now and drops the watches still undecided.
void stopWatchingOpeners();

// The openers watched, as the registry keeps them.
struct OpenerWatches {
	struct Watch {
		EntryRef document;
		platform::ProcessHandle opener;
		timers::Clock::time_point until;
	};
	std::vector<Watch> watches;
	timers::Id check = 0;
};
