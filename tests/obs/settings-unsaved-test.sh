#!/usr/bin/env bash
# Closing the settings window in real OBS with a change it has not saved: the question comes up with Save, Discard
# and Cancel. Cancel keeps the window open with the change (closing asks again); Discard closes it and leaves
# config.json as it was; on a second try Save writes the change and closes it.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": false,
    "autoclose": false,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [{"name": "Stream", "programs": [{"path": "$QM_WORK/tools", "executable": "chat-bot"}]}]
}
JSON
stored=$(cat "$QM_CONFIG_FILE")
title='Quickmuster Settings' tick='Autoclose (programs it started)'

qm_settings_gone() { ! qm_window_exists "^$title\$"; }
# Close with the change in the window: the question, read whole, then answered with the button.
close_and_answer() {
	local question
	qm_atspi press "$title" Close
	question=$(qm_atspi dialog "$title" | grep -E $'^(label|push button)\t.' | sort)
	[ "$question" = "$(printf 'label\tThe settings have changes that are not saved.\npush button\tCancel\npush button\tDiscard\npush button\tSave')" ] ||
		qm_fail "the question reads: $(paste -sd '|' <<<"$question")"
	qm_atspi answer "$title" "$1"
}

qm_start_obs
qm_wait_started
qm_open_settings >/dev/null
qm_atspi press "$title" "$tick"
close_and_answer Cancel
# The question has the window's title: two such windows while it is up, the window alone once it is answered.
titled_windows() { qm_windows_titled "^$title\$" | wc -l; }
question_gone() { [ "$(titled_windows)" -le 1 ]; }
qm_wait_until "the question closing after Cancel" question_gone
[ "$(titled_windows)" -eq 1 ] || qm_fail "Cancel closed the settings window"
close_and_answer Discard
qm_wait_until "the settings window closing after Discard" qm_settings_gone
[ "$(cat "$QM_CONFIG_FILE")" = "$stored" ] || qm_fail "Discard changed config.json: $(cat "$QM_CONFIG_FILE")"

qm_open_settings >/dev/null
qm_atspi press "$title" "$tick"
close_and_answer Save
qm_wait_until "the settings window closing after Save" qm_settings_gone
[ "$(qm_json 'data.autoclose' <"$QM_CONFIG_FILE")" = true ] ||
	qm_fail "Save did not write the tick: $(cat "$QM_CONFIG_FILE")"
[ "$(qm_json '[data.enabled, data.askToLaunch, data.currentLoadout, data.loadouts.length]' <"$QM_CONFIG_FILE")" = \
	'[false,false,"Stream",1]' ] || qm_fail "Save changed more than the tick: $(cat "$QM_CONFIG_FILE")"

qm_stop_obs
qm_note "passed"
