#pragma once

class SettingsWidget;

// The one open settings window, or null; set and cleared by the window itself.
extern SettingsWidget *settingsWindow;
