#pragma once

class ProgramFolders;

// Each registers its figures with Google Benchmark, every one next to its baseline.
void registerOpeningBenchmarks();
// Copies the sleeper into the folders for the programs that run while the window is open; false when it could not.
bool registerStateBenchmarks(ProgramFolders &folders);

// Saves the window open on the largest loadout of the openings, for looking at; false when it could not.
bool saveOpeningScreenshot(const char *path);
