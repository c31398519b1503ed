#pragma once

// Whether the programs of given commands run: isProcessRunning asks for one name, runningAmong for many.
#include <string>
#include <vector>

// A program by its file's name and its entry's argument text.
struct Command {
	std::string executable;
	std::string arguments;
};

// For each command, whether a process runs it: without arguments, one of that image name as isProcessRunning finds
// it; with arguments, one of that name whose command line ends with the same arguments right after the word that
// names the file. A look over many commands passes over the process list once, and once more for each one found.
std::vector<bool> runningAmong(const std::vector<Command> &commands);
// Whether a process of that image name runs, by whole names and ASCII-only case folding; a process being ended does
// not count.
bool isProcessRunning(const std::string &executable);
