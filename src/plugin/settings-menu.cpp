/*
 * Opens the settings window from the Tools menu, bringing one already open to the front.
 */
#include "settings-menu.hpp"

#include "ui/settings-widget.hpp"
#include "ui/settings-window-pointer.hpp"

void openSettingsWindow()
{
	if (settingsWindow) {
		settingsWindow->show();
		settingsWindow->raise();
		settingsWindow->activateWindow();
		return;
	}
	SettingsWidget *window = new SettingsWidget(nullptr);
	// Without a parent to delete it, the window deletes itself on closing.
	window->setAttribute(Qt::WA_DeleteOnClose);
	window->show();
	window->raise();
	window->activateWindow();
}

void onSettingsMenuItem(void *)
{
	openSettingsWindow();
}
