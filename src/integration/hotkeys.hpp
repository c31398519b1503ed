#pragma once

// The two front-end hotkeys, bound in OBS's own Hotkeys settings.
void registerHotkeys();
// Their bindings go to hotkeys.json beside config.json, written only while a binding exists.
void saveHotkeyBindings();
void unregisterHotkeys();
