#!/usr/bin/env bash
# Real OBS with the module installed per user and no option: the module loads, the Tools menu holds "Quickmuster",
# nothing is launched or shown, and SIGINT ends OBS cleanly.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

qm_start_obs
qm_wait_started
qm_log_has "    quickmuster.so" || qm_fail "quickmuster.so is not among OBS's loaded modules"
if qm_log | grep -F quickmuster | grep -vxF "    quickmuster.so"; then
	qm_fail "OBS logged more about the module than that it loaded"
fi

qm_show_tools_menu

items=$(qm_atspi menu-items Tools)
qm_note "Tools menu items: $(echo "$items" | paste -sd '|')"
[ "$(echo "$items" | grep -cxF Quickmuster)" -eq 1 ] || qm_fail "the Tools menu holds no single 'Quickmuster' entry"

qm_window_exists '^Quickmuster' && qm_fail "a Quickmuster window opened without being asked for"
[ ! -e "$QM_CONFIG_FILE" ] || qm_fail "config.json was written on start-up"
[ -d "$QM_CONFIG_FOLDER" ] || qm_fail "the module's configuration folder was not created"

qm_stop_obs
[ ! -e "$QM_CONFIG_FILE" ] || qm_fail "config.json was written on exit"
qm_note "passed"
