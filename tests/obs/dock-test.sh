#!/usr/bin/env bash
# The dock in real OBS: Docks > Quickmuster shows it, with the current loadout's programs and their states; Launch
# starts them and the row says so. A screenshot for looking at.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

token=$$
programs="$QM_WORK/programs"
chat=dock-chat-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "currentLoadout": "Stream",
    "loadouts": [{"name": "Stream", "programs": [
        {"executable": "$chat", "minimized": false, "path": "$programs"},
        {"executable": "off-$token", "path": "$programs", "enabled": false},
        {"executable": "gone-$token", "path": "$programs"}
    ]}]
}
JSON

qm_start_obs
qm_wait_started
qm_atspi press Docks Quickmuster
dock_lists() {
	qm_atspi dock 'Quickmuster' 2>/dev/null | grep -xF $'list item\t'"$chat — Not running" >/dev/null
}
qm_wait_until "the dock with the loadout's programs" dock_lists
dock_holds() { qm_atspi dock 'Quickmuster' | grep -xF -- "$1" >/dev/null; }
for expected in $'list item\toff-'"$token — Disabled" $'list item\tgone-'"$token — File missing" \
	$'push button\tLaunch' $'push button\tQuit'; do
	qm_wait_until "'$expected' in the dock" dock_holds "$expected"
done
qm_atspi press Quickmuster Launch
qm_wait_records start 1
running() { qm_atspi dock 'Quickmuster' | grep -xF $'list item\t'"$chat — Running" >/dev/null; }
qm_wait_until "the dock to show the program running" running
sleep 0.5
qm_note "dock: $(qm_screenshot dock)"

qm_stop_obs
qm_note "passed"
