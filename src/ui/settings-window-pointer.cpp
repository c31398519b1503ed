/*
 * Holds the shared window pointer, null until a settings window is constructed.
 */
#include "settings-window-pointer.hpp"

SettingsWidget *settingsWindow = nullptr;
