#pragma once

// The "Quickmuster" dock in OBS's Docks menu, added while the module loads and taken away before it unloads.
void addDock();
void removeDock();
