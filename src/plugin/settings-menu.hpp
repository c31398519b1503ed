#pragma once

// The action of the Tools menu entry: shows the open settings window, or opens a new one.
void openSettingsWindow();

// The callback handed to obs_frontend_add_tools_menu_item.
void onSettingsMenuItem(void *data);
