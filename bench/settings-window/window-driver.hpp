#pragma once

class QApplication;

// Drives the settings window offscreen as OBS's Tools menu does: opened through the menu's action and closed as a
// user closes it.

// Hears the window's paints; call once, before the first opening.
void watchFirstPaints(QApplication &application);
// Opens the window and runs the event loop until it has painted itself; false when it did not within a few seconds.
bool openUntilPainted();
// The rows of the open window's program list, or -1 without a window.
int shownRows();
// Closes the window, which deletes itself on the next pass of the event loop, as in OBS; true once it is gone.
bool closeWindow();
