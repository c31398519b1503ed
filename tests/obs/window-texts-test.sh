#!/usr/bin/env bash
# The windows' texts in real OBS at the font resolution given (96 or 120 dpi, as QT_FONT_DPI sets it on X11): the
# launch prompt keeps its size and elides a long loadout name, and the settings window grows where its texts need it.
# Screenshots of both, for looking at; the ui layer checks every text's width.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
dpi=${1:?dpi}
qm_prepare

name="Saturday Speedrun Marathon with Friends"
mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": true,
    "currentLoadout": "$name",
    "askToLaunch": true,
    "loadouts": [
        {"name": "$name", "programs": [
            {"path": "$QM_WORK/tools", "executable": "chat-bot", "minimized": false},
            {"path": "$QM_WORK/tools", "executable": "Sound Board.sh", "minimized": false}
        ]}
    ]
}
JSON

QT_FONT_DPI=$dpi qm_start_obs
prompt=$(qm_wait_window '^Quickmuster$')
qm_wait_started
xdotool windowmove --sync "$prompt" 490 300 windowraise "$prompt"
sleep 1
qm_note "launch prompt at $dpi dpi: $(qm_screenshot "launch-prompt-$dpi")"
width=$(xdotool getwindowgeometry "$prompt" | awk '/Geometry:/ {split($2, size, "x"); print size[1]}')
[ "$width" -ge 300 ] || qm_fail "the prompt is $width pixels wide, less than 300"
# The selector shows the whole name to a screen reader, however it is elided on screen.
selector_named() { qm_atspi dialog Quickmuster | grep -xF $'combo box\t'"$name" >/dev/null; }
qm_wait_until "the prompt's selector to name '$name'" selector_named
qm_skip_prompt
qm_open_settings >/dev/null
qm_note "settings window at $dpi dpi: $(qm_screenshot "settings-window-$dpi")"
remove_button_there() { qm_atspi window 'Quickmuster Settings' | grep -xF $'push button\tRemove loadout' >/dev/null; }
qm_wait_until "the settings window's 'Remove loadout' button" remove_button_there

qm_stop_obs
[ "$(cat "$QM_CONFIG_FILE")" != "" ] || qm_fail "config.json was emptied"
qm_note "passed"
