#!/usr/bin/env bash
# The summary line of the settings window in real OBS: "Launch Apps" on a loadout whose third program's file is
# missing says what it started and why the missing one failed, and that row reads the failure instead of "File
# missing"; "Quit Apps" ends them and says how many it ended.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

token=$$
programs="$QM_WORK/Stream Tools"
chat=chat-$token bot=bot-$token gone=gone-$token
mkdir -p "$programs"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$bot"
mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": false,
    "autoclose": true,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [
        {
            "name": "Stream",
            "programs": [
                {"path": "$programs", "executable": "$chat"},
                {"path": "$programs", "executable": "$bot"},
                {"path": "$programs", "executable": "$gone"}
            ]
        }
    ]
}
JSON

# qm_summary_reads TEXT: whether the window's summary line reads the text.
qm_summary_reads() {
	qm_atspi window 'Quickmuster Settings' | grep -xF "label	$1" >/dev/null
}

qm_start_obs
qm_wait_started
qm_open_settings >/dev/null
qm_wait_until "the row of $gone reading 'File missing'" qm_row_reads "$gone" 'File missing'

qm_atspi press 'Quickmuster Settings' 'Launch Apps'
summary="Started 2, already running 0, failed 1 ($gone: file not found)"
qm_wait_until "the summary line '$summary'" qm_summary_reads "$summary"
qm_wait_records start 2
expected=$(printf '%s\tRunning\n%s\tRunning\n%s\tFailed: file not found' "$chat" "$bot" "$gone")
rows_read_launch() { [ "$(qm_row_states)" = "$expected" ]; }
qm_wait_until "the rows reading what was launched" rows_read_launch
qm_note "summary after Launch Apps: $(qm_screenshot settings-summary)"

chat_pid=$(qm_pid_of "$chat" 0) bot_pid=$(qm_pid_of "$bot" 0)
qm_atspi press 'Quickmuster Settings' 'Quit Apps'
qm_wait_until "the summary line 'Ended 2 programs'" qm_summary_reads 'Ended 2 programs'
for pid in "$chat_pid" "$bot_pid"; do
	ended() { ! qm_running "$pid"; }
	qm_wait_until "the end of process $pid after Quit Apps" ended
done

qm_stop_obs
qm_note "passed"
