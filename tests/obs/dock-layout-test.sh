#!/usr/bin/env bash
# The dock is a dock of OBS's own: shown for the first time it is docked in the right area, inside the main window and
# below its menus; left docked and shown it comes back there after a restart, and left hidden it stays hidden. What a
# restart brought back is read from the layout OBS saves at exit, where each dock's name is followed by its flags
# (1 shown, 2 floating). Screenshots for looking at.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

token=$$
programs="$QM_WORK/programs"
chat=layout-chat-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "currentLoadout": "Stream",
    "loadouts": [{"name": "Stream", "programs": [
        {"executable": "$chat", "path": "$programs", "name": "The chat overlay with a name longer than the dock is wide"}
    ]}]
}
JSON

global_ini="$XDG_CONFIG_HOME/obs-studio/global.ini"
# The dock's object name in the layout: OBS 30 names it by the plug-in's dock id, OBS 29 by the plug-in's own frame.
dock_object=quickmusterDockFrame
[ "$(qm_obs_qt)" = 5 ] || dock_object=quickmuster
# The flags OBS saved for the dock, or nothing when its layout does not name it.
saved_flags() {
	/usr/bin/python3 - "$global_ini" "$dock_object" <<'PY'
import base64, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r"^DockState=(.*)$", text, re.M)
state = base64.b64decode(found.group(1)) if found else b""
name = sys.argv[2].encode("utf-16-be")
at = state.find(name)
if at >= 0:
    print(state[at + len(name)])
PY
}
# OBS's saved layout with the dock's flags set, as a user leaves it.
set_saved_flags() {
	/usr/bin/python3 - "$global_ini" "$1" "$dock_object" <<'PY'
import base64, re, sys
path, flags = sys.argv[1], int(sys.argv[2])
text = open(path, encoding="utf-8").read()
found = re.search(r"^DockState=(.*)$", text, re.M)
state = bytearray(base64.b64decode(found.group(1)))
name = sys.argv[3].encode("utf-16-be")
at = state.find(name)
state[at + len(name)] = flags
text = text[:found.start(1)] + base64.b64encode(bytes(state)).decode() + text[found.end(1):]
open(path, "w", encoding="utf-8").write(text)
PY
}
# "docked" with its place inside the main window, or "floating"; nothing while it is not shown.
dock_place() { qm_atspi dock Quickmuster 2>/dev/null | head -n 1; }
dock_shown() { [ -n "$(dock_place)" ]; }

qm_start_obs
qm_wait_started
# Asking for a dock that is not shown takes the query's whole deadline.
! dock_shown || qm_fail "a new dock is shown before it is asked for: $(dock_place)"
qm_atspi press Docks Quickmuster
qm_wait_until "the dock to be shown" dock_shown
read -r kind x y width height outer_width outer_height <<<"$(dock_place)"
[ "$kind" = docked ] && [ "$x" -ge $((outer_width / 2)) ] && [ "$y" -ge 20 ] &&
	[ $((x + width)) -le "$outer_width" ] && [ $((y + height)) -le "$outer_height" ] ||
	qm_fail "shown for the first time, the dock is not docked on the right below the menus: $(dock_place)"
qm_atspi dock Quickmuster | grep $'^list item\tThe chat.*… — Not running$' >/dev/null ||
	qm_fail "the docked dock does not show the program's state: $(qm_atspi dock Quickmuster)"
sleep 0.5
qm_note "first shown: $(qm_screenshot dock-first-shown)"
qm_stop_obs
[ "$(saved_flags)" = 1 ] || qm_fail "OBS did not save the dock as docked and shown: flags '$(saved_flags)'"

qm_start_obs
qm_wait_started
qm_wait_window '^OBS ' >/dev/null
sleep 2
qm_note "restarted: $(qm_screenshot dock-restarted)"
qm_stop_obs
[ "$(saved_flags)" = 1 ] || qm_fail "after a restart the dock was not docked and shown again: flags '$(saved_flags)'"

set_saved_flags 0
qm_start_obs
qm_wait_started
qm_wait_window '^OBS ' >/dev/null
sleep 2
qm_note "left hidden: $(qm_screenshot dock-left-hidden)"
qm_stop_obs
[ "$(saved_flags)" = 0 ] || qm_fail "the dock left hidden was shown or moved after a restart: flags '$(saved_flags)'"
qm_note "passed"
