#pragma once

class QWidget;

// A window's size and place, kept in a file of its own in the plug-in's configuration folder (never in config.json),
// so that it reopens as the user left it. Without the file, or with one that does not read, the window keeps the size
// it was given.
void restoreWindowPlace(QWidget *window, const char *fileName);
void keepWindowPlace(const QWidget *window, const char *fileName);
