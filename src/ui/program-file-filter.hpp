#pragma once

#include <QString>

// The file dialog's filter for picking a program, in the locale's words: each platform names its pattern after the
// same English ones.
QString programFileFilterText();
