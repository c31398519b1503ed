#!/usr/bin/env bash
# A program that re-executes itself under another name (as an AppImage does) is started by a first OBS with autoclose
# off, which then exits normally ("exit") or is killed with SIGKILL ("crash"). A second OBS, with autoclose on, takes
# it back from launched.json: it does not start it again, and its exit ends it, and nothing else: the test's own
# program of the inner name keeps running.
source "$(dirname "$0")/obs-lib.sh"
ending=${1:?exit or crash}
qm_prepare

token=$$
programs="$QM_WORK/Programs"
app=overlay-$token.AppImage inner=overlay-inner-$token
mkdir -p "$programs"
cp /bin/sleep "$programs/$inner"
printf '#!/bin/sh\nexec "$(dirname "$0")/%s" 300\n' "$inner" >"$programs/$app"
chmod 0755 "$programs/$app"

write_config() {
	mkdir -p "$QM_CONFIG_FOLDER"
	cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": false,
    "autoclose": $1,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [{"name": "Stream", "programs": [{"executable": "$app", "minimized": false, "path": "$programs"}]}]
}
JSON
}

inner_pids() {
	pgrep -f -x "$programs/$inner 300" || true
}

write_config false
qm_start_obs --quickmuster Stream
qm_wait_started
inner_started() { [ -n "$(inner_pids)" ]; }
qm_wait_until "the program under its inner name" inner_started
ours=$(inner_pids)
[ "$(wc -w <<<"$ours")" -eq 1 ] || qm_fail "started more than once: $ours"
qm_wait_until "launched.json naming it" grep -q "\"processId\": $ours" "$QM_CONFIG_FOLDER/launched.json"
# Its record names the executable the system reports, the shell's until the program has re-executed itself and the
# record is refreshed: the take-back is asked of a record that names the program as it runs.
qm_wait_until "launched.json naming its executable" grep -qF "\"executablePath\": \"$programs/$inner\"" \
	"$QM_CONFIG_FOLDER/launched.json"

if [ "$ending" = crash ]; then
	kill -KILL "$QM_OBS_PID"
	wait "$QM_OBS_PID" || true
	QM_OBS_PID=
else
	qm_stop_obs
fi
qm_running "$ours" || qm_fail "the program ended with the first OBS although autoclose is off"

# The test's own program of the same inner name: never Quickmuster's.
"$programs/$inner" 300 &
theirs=$!
qm_track "$theirs"

write_config true
first_log=$(qm_log_file)
# OBS names its log by the second it starts in: the second run gets a file of its own.
sleep 1
qm_start_obs --quickmuster Stream
second_log() { [ "$(qm_log_file)" != "$first_log" ]; }
qm_wait_until "the second OBS's log" second_log
qm_wait_started
qm_wait_log "Program '$app' is already running, skipping launch"
[ "$(inner_pids | sort)" = "$(printf '%s\n' "$ours" "$theirs" | sort)" ] ||
	qm_fail "started again: $(inner_pids)"

qm_stop_obs
ended() { ! qm_running "$ours"; }
qm_wait_until "autoclose ending the program the first OBS started" ended
qm_running "$theirs" || qm_fail "autoclose ended the test's own program"
kill -TERM "$theirs"
grep -q '"processes": \[' "$QM_CONFIG_FOLDER/launched.json" &&
	! grep -q '"processId"' "$QM_CONFIG_FOLDER/launched.json" ||
	qm_fail "launched.json still names programs: $(cat "$QM_CONFIG_FOLDER/launched.json")"
qm_note "taken back after '$ending' and ended by autoclose"
