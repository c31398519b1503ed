#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The least a name check can do on Windows: one Toolhelp pass, comparing each image name after ASCII folding.
bool minimalNameCheck(const std::wstring &foldedName);

struct ProcessEntry {
	DWORD id = 0;
	DWORD parentId = 0;
	std::wstring name;
};

// Every process of a fresh snapshot; empty when none could be taken.
std::vector<ProcessEntry> processTable();

// The process and all its descendants by recorded parent and creation time, deepest first; empty when the process
// cannot be asked when it was created.
std::vector<DWORD> processTree(DWORD root);
