#include "hotkeys.hpp"
#include "ui-task.hpp"

#include "config/config.hpp"
#include "config/log-text.hpp"
#include "launch/launch.hpp"
#include "ui/quit-outcomes.hpp"
#include "ui/locale-texts.hpp"

#include <QFile>
#include <QString>

#include <obs.hpp>

namespace {

struct Hotkey {
	const char *name;
	// Read when the hotkey is registered, after the module's texts are loaded.
	QString (*description)();
	void (*action)();
	obs_hotkey_id id;
};

void launchCurrentLoadout()
{
	launchLoadout(std::string());
}

void quitCurrentPrograms()
{
	quitLaunchedPrograms();
}

Hotkey hotkeys[] = {
	{"quickmuster.launch", [] { return localeText("Hotkey.Launch", "Quickmuster: Launch current loadout"); },
	 launchCurrentLoadout, OBS_INVALID_HOTKEY_ID},
	{"quickmuster.quit", [] { return localeText("Hotkey.Quit", "Quickmuster: Quit launched programs"); },
	 quitCurrentPrograms, OBS_INVALID_HOTKEY_ID},
};

// On libobs's hotkey thread, or on the UI thread where OBS reroutes hotkeys there: only a press counts, and its work
// goes to the UI thread.
void onHotkey(void *data, obs_hotkey_id, obs_hotkey_t *, bool pressed)
{
	if (pressed)
		queueOnUiThread(static_cast<Hotkey *>(data)->action);
}

QString bindingsFile()
{
	return moduleConfigFilePath("hotkeys.json");
}

} // namespace

void registerHotkeys()
{
	const QString path = bindingsFile();
	OBSDataAutoRelease saved = path.isEmpty() ? nullptr : obs_data_create_from_json_file(path.toUtf8().constData());
	for (Hotkey &hotkey : hotkeys) {
		hotkey.id = obs_hotkey_register_frontend(hotkey.name, hotkey.description().toUtf8().constData(),
							 onHotkey, &hotkey);
		if (!saved)
			continue;
		OBSDataArrayAutoRelease binding = obs_data_get_array(saved, hotkey.name);
		obs_hotkey_load(hotkey.id, binding);
	}
}

void saveHotkeyBindings()
{
	OBSDataAutoRelease bindings = obs_data_create();
	bool bound = false;
	for (const Hotkey &hotkey : hotkeys) {
		if (hotkey.id == OBS_INVALID_HOTKEY_ID)
			continue;
		OBSDataArrayAutoRelease binding = obs_hotkey_save(hotkey.id);
		bound = bound || obs_data_array_count(binding) > 0;
		obs_data_set_array(bindings, hotkey.name, binding);
	}
	const QString path = bindingsFile();
	// A file appears only once the user has bound a key; one that exists is kept current, so unbinding sticks.
	if (!path.isEmpty() && (bound || QFile::exists(path)) &&
	    !obs_data_save_json_safe(bindings, path.toUtf8().constData(), "tmp", "bak"))
		blog(LOG_WARNING, "Could not save the hotkeys to '%s'", logText(path.toStdString()).c_str());
}

void unregisterHotkeys()
{
	for (Hotkey &hotkey : hotkeys) {
		if (hotkey.id != OBS_INVALID_HOTKEY_ID)
			obs_hotkey_unregister(hotkey.id);
		hotkey.id = OBS_INVALID_HOTKEY_ID;
	}
}
