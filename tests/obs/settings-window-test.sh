#!/usr/bin/env bash
# The windows in real OBS: with "Ask on launch" the launch prompt comes up at start-up and Skip launches nothing;
# Tools > Quickmuster opens the settings window on the stored loadout, a second use of the entry opens no second
# window, and Save writes config.json and closes it. Screenshots of both windows over OBS's main window.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

# The programs need not exist: nothing is launched.
programs="$QM_WORK/Stream Tools"
mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": true,
    "currentLoadout": "Stream",
    "askToLaunch": true,
    "autoclose": true,
    "loadouts": [
        {"name": "Just Chatting", "programs": []},
        {
            "name": "Stream",
            "programs": [
                {"path": "$programs", "executable": "chat-bot", "minimized": false},
                {"path": "$programs", "executable": "Overlay.AppImage", "minimized": true},
                {"path": "$programs", "executable": "sound-board.sh", "minimized": false}
            ]
        }
    ]
}
JSON

qm_start_obs
prompt=$(qm_wait_window '^Quickmuster$')
qm_wait_started
# Without a window manager "stays on top" means nothing, and OBS's main window maps after the prompt: raised by hand.
xdotool windowmove --sync "$prompt" 490 300 windowraise "$prompt"
# OBS is still busy just after its start-up; the prompt repaints once it is done.
sleep 1
qm_note "launch prompt: $(qm_screenshot launch-prompt)"
asked=$(qm_atspi dialog Quickmuster | grep -E $'^(combo box|push button)\t')
[ "$asked" = "$(printf 'combo box\tStream\npush button\tLaunch\npush button\tSkip')" ] ||
	qm_fail "the launch prompt does not read as expected: $(echo "$asked" | paste -sd '|')"
qm_skip_prompt
qm_open_settings >/dev/null
qm_note "settings window: $(qm_screenshot settings-window)"
contents=$(qm_atspi window 'Quickmuster Settings')
qm_note "settings window contents: $(echo "$contents" | paste -sd '|')"
for expected in $'check box\tEnable Quickmuster' $'combo box\tStream' $'list item\tchat-bot' \
	$'list item\tOverlay.AppImage' $'list item\tsound-board.sh' \
	$'check box\tAsk on launch' $'check box\tAutoclose (programs it started)' $'push button\tLaunch Apps' \
	$'push button\tQuit Apps' $'push button\tSave' $'push button\tClose' $'push button\tEdit program' \
	$'push button\tMove program up' $'push button\tMove program down' $'push button\tLoadout triggers'; do
	grep -qxF -- "$expected" <<<"$contents" || qm_fail "the settings window holds no '$expected'"
done

# The entry again: the open window comes to the front, no second one is built.
# The press returns once the entry's action has run; once the UI thread idles, whatever it showed is mapped.
qm_atspi press Tools Quickmuster
qm_wait_idle
[ "$(qm_windows_titled '^Quickmuster Settings$' | wc -l)" -eq 1 ] ||
	qm_fail "a second use of the menu entry opened another settings window"

stored=$(cat "$QM_CONFIG_FILE")
qm_atspi press 'Quickmuster Settings' Save
qm_settings_gone() { ! qm_window_exists '^Quickmuster Settings$'; }
qm_wait_until "settings window closing after Save" qm_settings_gone
[ -z "$(qm_launcher_lines)" ] || qm_fail "launcher lines were logged: $(qm_launcher_lines)"
# What the window showed went back unchanged: the same settings, now in the layout the plug-in writes (keys
# sorted, four spaces).
expected=$(
	cat <<JSON
{
    "askToLaunch": true,
    "autoclose": true,
    "currentLoadout": "Stream",
    "enabled": true,
    "loadouts": [
        {
            "name": "Just Chatting",
            "programs": [
            ]
        },
        {
            "name": "Stream",
            "programs": [
                {
                    "executable": "chat-bot",
                    "minimized": false,
                    "path": "$programs"
                },
                {
                    "executable": "Overlay.AppImage",
                    "minimized": true,
                    "path": "$programs"
                },
                {
                    "executable": "sound-board.sh",
                    "minimized": false,
                    "path": "$programs"
                }
            ]
        }
    ]
}
JSON
)
[ "$(cat "$QM_CONFIG_FILE")" != "$stored" ] || qm_fail "Save did not write config.json"
[ "$(cat "$QM_CONFIG_FILE")" = "$expected" ] || qm_fail "config.json after Save: $(cat "$QM_CONFIG_FILE")"

qm_stop_obs
qm_note "passed"
