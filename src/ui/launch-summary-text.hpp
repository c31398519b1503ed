#pragma once

#include <QString>

#include <cstddef>

struct LaunchSummary;

// The settings window's line after "Launch Apps": "Started N, already running N, failed N", each failure as
// "(<name>: <reason>)", and "waiting N" while delayed entries are still to start.
QString launchSummaryText(const LaunchSummary &summary);

// The line after "Quit Apps": "Ending N programs" until they have ended, then "Ended N programs"; "1 program" alone.
QString quitSummaryText(std::size_t count, bool ended);
