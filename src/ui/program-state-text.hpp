#pragma once

#include <QString>

struct EntryStatus;

// What an entry is doing, in the words the settings window and the dock show.
QString programStateText(const EntryStatus &status);
