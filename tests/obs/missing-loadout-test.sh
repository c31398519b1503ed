#!/usr/bin/env bash
# "--quickmuster Nope" without such a loadout: the warning box titled "Quickmuster" holds the exact text and only OK;
# once it is answered OBS completes its start-up, and SIGINT ends OBS cleanly.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

qm_start_obs --quickmuster Nope
box=$(qm_wait_window '^Quickmuster$')
sleep 0.3
qm_note "missing-loadout box: $(qm_screenshot missing-loadout-box)"

contents=$(qm_atspi dialog Quickmuster)
qm_note "box contents: $(echo "$contents" | paste -sd '|')"
expected=$(printf 'alert\tQuickmuster\nlabel\tLoadout '"'"'Nope'"'"' not found\npush button\tOK')
[ "$(echo "$contents" | grep -E '^(alert|label|push button)'$'\t')" = "$expected" ] ||
	qm_fail "the box does not read as expected"

# The module's load waits for the answer: OBS's start-up completes only after it.
qm_startup_complete &&
	qm_fail "OBS completed its start-up while the box was open"
qm_answer "$box"
qm_wait_started
qm_window_gone() { ! qm_window_exists '^Quickmuster$'; }
qm_wait_until "box closing after Return" qm_window_gone
[ -z "$(qm_launcher_lines)" ] || qm_fail "launcher lines were logged: $(qm_launcher_lines)"
[ ! -e "$QM_CONFIG_FILE" ] || qm_fail "config.json was written"

qm_stop_obs
qm_note "passed"
