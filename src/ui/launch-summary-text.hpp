#pragma once

#include <QString>

struct LaunchSummary;

// The settings window's line after "Launch Apps": "Started N, already running N, failed N", each failure as
// "(<name>: <reason>)", and "waiting N" while delayed entries are still to start.
QString launchSummaryText(const LaunchSummary &summary);
