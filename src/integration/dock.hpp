#pragma once

// The "Quickmuster" dock in OBS's Docks menu, added while the module loads and taken away before it unloads.
void addDock();
// Once OBS has loaded, after it restored its saved dock layout: docks the dock in the right area when the layout did
// not name it.
void placeNewDock();
void removeDock();
