#pragma once

#include <string>
#include <string_view>
#include <vector>

// The least a name check can do on Linux: one pass over /proc, reading each process's name from comm.
bool minimalNameCheck(std::string_view name);

// Whether every name is borne by some process, by the same reading of comm; the end of a launch, seen from outside.
bool allNamesRunning(const std::vector<std::string> &names);

// The least a tree walk must read per process: one pass over /proc reading each process's stat line, which holds
// the parent id. Returns how many processes name parentId as their parent.
int minimalParentPass(int parentId);
