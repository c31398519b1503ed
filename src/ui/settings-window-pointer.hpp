#pragma once

class SettingsWidget;

// The one open settings window, or null; set and cleared by the window itself.
extern SettingsWidget *settingsWindow;

// Closes the open settings window, if any, without asking about unsaved changes: OBS is exiting.
void closeSettingsWindowWithoutAsking();
