#!/usr/bin/env bash
# What users wrote is shown as written: a loadout name that looks like markup in the missing-loadout box, and the
# notice that names the kept copy of a config.json that could not be read.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

mkdir -p "$QM_CONFIG_FOLDER"
printf '{"enabled": false "loadouts": []}' >"$QM_CONFIG_FILE"

qm_start_obs --quickmuster 'a<b>c'
box=$(qm_wait_window '^Quickmuster$')
sleep 0.3
qm_note "missing-loadout box: $(qm_screenshot missing-markup-name)"
# A label shown as rich text would read "Loadout 'ac' not found". Under load the tree can lag behind the window.
box_reads_as_typed() {
	qm_atspi dialog Quickmuster | grep -xF $'label\tLoadout '"'"'a<b>c'"'"' not found' >/dev/null
}
qm_wait_until "the box to show the name as typed" box_reads_as_typed
qm_answer "$box"
qm_wait_started

qm_open_settings >/dev/null
qm_note "settings window with the notice: $(qm_screenshot settings-unreadable-config)"
notice="config.json could not be read; it was kept as $QM_CONFIG_FILE.bak. Saving writes a new config.json."
notice_shown() { qm_atspi window 'Quickmuster Settings' | grep -xF $'label\t'"$notice" >/dev/null; }
qm_wait_until "the settings window to name the kept copy" notice_shown
cmp -s "$QM_CONFIG_FILE" "$QM_CONFIG_FILE.bak" || qm_fail "the copy differs from the file"

qm_stop_obs
qm_note "passed"
