#!/usr/bin/env bash
# An entry's own settings in real OBS, with autoclose on: a program receives its arguments as the words described, a
# switched-off entry never starts, a delayed one starts after its delay once OBS is up, the list's order is the order
# of starting, and one kept running survives autoclose.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare

token=$$
programs="$QM_WORK/tools"
mkdir -p "$programs"
for name in bot off late kept last; do
	install -m 0755 "$QM_HELPER_SOURCE/args-probe.sh" "$programs/$name-$token"
done
mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "autoclose": true,
    "loadouts": [
        {
            "name": "Stream",
            "programs": [
                {"path": "$programs", "executable": "bot-$token", "arguments": "--channel \"my stream\" x\$HOME"},
                {"path": "$programs", "executable": "off-$token", "enabled": false},
                {"path": "$programs", "executable": "late-$token", "delay": 2},
                {"path": "$programs", "executable": "kept-$token", "keepRunning": true},
                {"path": "$programs", "executable": "last-$token"}
            ]
        }
    ]
}
JSON

qm_start_obs --quickmuster Stream
qm_wait_started
started_at=$(date +%s.%N)
qm_wait_records start 3
order=$(awk '$1 == "start" {print $2}' "$QM_RECORD" | paste -sd ' ')
[ "$order" = "bot-$token kept-$token last-$token" ] || qm_fail "the programs started in the order: $order"
grep -qxF "args bot-$token [--channel][my stream][x\$HOME]" "$QM_RECORD" ||
	qm_fail "the bot got: $(grep "^args bot-$token" "$QM_RECORD")"
grep -qxF "args last-$token " "$QM_RECORD" || qm_fail "a program without arguments got some"

qm_wait_records start 4
late_at=$(date +%s.%N)
[ "$(awk '$1 == "start" {print $2}' "$QM_RECORD" | tail -n 1)" = "late-$token" ] || qm_fail "the fourth start is not the delayed one"
awk -v a="$started_at" -v b="$late_at" 'BEGIN { exit !(b - a > 0.5) }' ||
	qm_fail "the delayed entry started with the others"
qm_log | grep -q "off-$token" && qm_fail "the switched-off entry was named in the log"
sleep 1
[ "$(qm_record_count start)" -eq 4 ] || qm_fail "$(qm_record_count start) programs started, not 4"

kept=$(qm_pid_of "kept-$token" 0)
others=("$(qm_pid_of "bot-$token" 0)" "$(qm_pid_of "late-$token" 0)" "$(qm_pid_of "last-$token" 0)")
qm_stop_obs
for pid in "${others[@]}"; do
	qm_wait_until 5 "process $pid ending at autoclose" bash -c "! kill -0 $pid 2>/dev/null || grep -q '^State:.*Z' /proc/$pid/status"
done
qm_running "$kept" || qm_fail "the program kept running was ended"
kill "$kept"
qm_note "passed"
