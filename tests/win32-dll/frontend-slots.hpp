#pragma once

// obs-frontend-api.dll forwards each obs_frontend_* call to the callbacks object that OBS's main window hands it: an
// MSVC object whose virtual table holds the destructor first, then one slot per call, in the order of that API's own
// header. The numbers are those of the DLL these tests load (API 31.1, which has slots Debian's 29.0.2 header lacks);
// a test reads them out of the DLL's code, where each wrapper calls through [rax+8*slot].
struct FrontendSlot {
	const char *function;
	int index;
};

// obs-frontend-api owns the object it is given: handed a new one (or none), it deletes the old one through slot 0,
// MSVC's deleting destructor.
inline constexpr FrontendSlot destructorSlot = {
	"?obs_frontend_set_callbacks_internal@@YAXPEAUobs_frontend_callbacks@@@Z", 0};
inline constexpr FrontendSlot getMainWindowSlot = {"obs_frontend_get_main_window", 1};
inline constexpr FrontendSlot addToolsMenuItemSlot = {"obs_frontend_add_tools_menu_item", 41};
inline constexpr FrontendSlot addDockSlot = {"obs_frontend_add_dock", 42};
inline constexpr FrontendSlot addDockByIdSlot = {"obs_frontend_add_dock_by_id", 43};
inline constexpr FrontendSlot removeDockSlot = {"obs_frontend_remove_dock", 44};
inline constexpr FrontendSlot getGlobalConfigSlot = {"obs_frontend_get_global_config", 53};
inline constexpr FrontendSlot addEventCallbackSlot = {"obs_frontend_add_event_callback", 46};
inline constexpr FrontendSlot removeEventCallbackSlot = {"obs_frontend_remove_event_callback", 47};

// The calls this host serves; every other slot ends the program, naming the slot.
inline constexpr FrontendSlot servedSlots[] = {destructorSlot,       getMainWindowSlot,       addToolsMenuItemSlot,
					       addDockSlot,          addDockByIdSlot,         removeDockSlot,
					       addEventCallbackSlot, removeEventCallbackSlot, getGlobalConfigSlot};

// Room for every slot the DLL's wrappers use; the same test checks that none lies beyond it.
inline constexpr int frontendSlotCount = 128;
