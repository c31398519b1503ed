#pragma once

// Quickmuster inside OBS's own controls: hotkeys, the dock, output triggers and remote control through obs-websocket.
// None of it changes what the plug-in does while none of it is used.

// Registers what can be registered at load and what must wait for OBS to finish loading; called by obs_module_load.
void loadIntegration();
// Takes back everything loadIntegration registered; called by obs_module_unload.
void unloadIntegration();
