#pragma once

#include "toolhelp-table.hpp"

#include <windows.h>

#include <string>
#include <vector>

// The least a name check can do on Windows: one Toolhelp pass, comparing each image name after ASCII folding.
bool minimalNameCheck(const std::wstring &foldedName);

// The process and all its descendants by recorded parent and creation time, deepest first; empty when the process
// cannot be asked when it was created.
std::vector<DWORD> processTree(DWORD root);
