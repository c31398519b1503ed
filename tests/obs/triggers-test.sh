#!/usr/bin/env bash
# Output triggers in real OBS, driven through obs-websocket: StartRecord launches the loadouts set to launch on
# recording, StopRecord ends the programs of the one set to quit on stop and leaves the other's, and the next
# recording launches again. Nothing is launched at start-up.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare
qm_enable_websocket

token=$$
programs="$QM_WORK/programs"
live=trigger-live-$token rec=trigger-rec-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER" "$HOME/Videos"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$live"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$rec"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "loadouts": [
        {"name": "Live", "launchOn": ["streaming", "recording", "someday"], "quitOnStop": true,
         "programs": [{"executable": "$live", "minimized": false, "path": "$programs"}]},
        {"name": "Recording", "launchOn": ["recording"],
         "programs": [{"executable": "$rec", "minimized": false, "path": "$programs"}]},
        {"name": "Plain", "programs": [{"executable": "never-$token", "minimized": false, "path": "$programs"}]}
    ]
}
JSON

qm_start_obs
qm_wait_started
qm_wait_websocket
[ -z "$(qm_launcher_lines)" ] && [ "$(qm_record_count start)" -eq 0 ] || qm_fail "something was launched at start-up"

launched_lines() {
	[ "$(qm_launcher_lines | grep -c "^Successfully launched: $1 ")" -eq "$2" ]
}
qm_ws StartRecord >/dev/null || qm_fail "StartRecord failed"
qm_wait_records start 2
live_pid=$(qm_pid_of "$live" 0) rec_pid=$(qm_pid_of "$rec" 0)
[ -n "$live_pid" ] && [ -n "$rec_pid" ] || qm_fail "the trigger did not launch both loadouts"
recording() { qm_ws GetRecordStatus | qm_json 'data.outputActive' | grep -qx true; }
qm_wait_until "the recording to run" recording

qm_ws StopRecord >/dev/null || qm_fail "StopRecord failed"
ended() { ! qm_running "$live_pid"; }
qm_wait_until "the Live loadout's program to end" ended
# The line comes once the plug-in has seen the program end, which may be a while after it has gone.
terminated() { qm_launcher_lines | grep "^Successfully terminated process (handle: " >/dev/null; }
qm_wait_until "the termination line of the Live loadout's program" terminated
# The helpers keep SIGTERM blocked: a signal sent along with the Live one's would still be pending now.
qm_running "$rec_pid" && ! qm_term_pending "$rec_pid" || qm_fail "the loadout without quitOnStop was ended"
[ "$(qm_launcher_lines | grep -c '^Successfully terminated process ')" -eq 1 ] ||
	qm_fail "the stop ended more than the Live loadout's program: $(qm_launcher_lines)"
qm_wait_outputs_stopped

# A new recording launches Live again; Recording's program still runs and is not started twice.
qm_ws StartRecord >/dev/null || qm_fail "the second StartRecord failed"
qm_wait_until "the second launch of $live" launched_lines "$live" 2
# Each loadout's launch is queued on its own: the second one's line may come after the first one's start.
rec_skipped() { qm_log_has "Program '$rec' is already running, skipping launch"; }
qm_wait_until "the running program to be skipped" rec_skipped
launched_lines "$rec" 1 || qm_fail "$rec was launched again: $(qm_launcher_lines)"
qm_wait_records start 3
live_pid=$(qm_pid_of "$live" 0 | tail -n 1)
qm_ws StopRecord >/dev/null || qm_fail "the second StopRecord failed"
qm_wait_until "the Live loadout's program to end after the second recording" ended

qm_stop_obs
[ "$(qm_record_count start)" -eq 3 ] || qm_fail "$(qm_record_count start) starts after the second recording"
qm_note "passed"
