#pragma once

// The "Quickmuster" dock in OBS's Docks menu, added once OBS has loaded and taken away before the module unloads.
void addDock();
void removeDock();
