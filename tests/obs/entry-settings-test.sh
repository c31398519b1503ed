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
# The order of starting is the order of the plug-in's lines: each helper writes its record only once it is scheduled.
launches() {
	qm_launcher_lines | sed -nE 's/^Successfully launched: ([^ ]+) \(handle: 0x[0-9a-f]+\)$/\1/p' | paste -sd ' '
}
launches_at_least() {
	[ "$(launches | wc -w)" -ge "$1" ]
}
qm_wait_until "three launch lines" launches_at_least 3
order=$(launches)
[ "$order" = "bot-$token kept-$token last-$token" ] || qm_fail "the programs started in the order: $order"
qm_wait_records start 3
arguments_recorded() { grep -q "^args $1 " "$QM_RECORD"; }
for name in bot last; do
	qm_wait_until "the arguments of $name-$token in the record" arguments_recorded "$name-$token"
done
grep -qxF "args bot-$token [--channel][my stream][x\$HOME]" "$QM_RECORD" ||
	qm_fail "the bot got: $(grep "^args bot-$token" "$QM_RECORD")"
grep -qxF "args last-$token " "$QM_RECORD" || qm_fail "a program without arguments got some"

qm_wait_until "the launch line of the delayed entry" launches_at_least 4
order=$(launches)
[ "$order" = "bot-$token kept-$token last-$token late-$token" ] || qm_fail "the delayed entry did not start fourth: $order"
# Its delay counts from the launch, by the log's own time stamps.
stamp() {
	awk -v line="Successfully launched: $1 " 'index($0, line) { split($1, t, /[:.]/)
		print ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]; exit }' "$(qm_log_file)"
}
delay_ms=$(($(stamp "late-$token") - $(stamp "bot-$token")))
[ "$delay_ms" -ge 1500 ] || qm_fail "the delayed entry started $delay_ms ms after the first, not after its 2 s"
qm_wait_records start 4
# The delayed launch came after the others: the switched-off entry had its turn and is in no line.
qm_log | grep -F "off-$token" >/dev/null && qm_fail "the switched-off entry was named in the log"
[ "$(qm_record_count start)" -eq 4 ] || qm_fail "$(qm_record_count start) programs started, not 4"

handles() {
	qm_launcher_lines | sed -nE "s/^Successfully launched: ($1) \(handle: (0x[0-9a-f]+)\)\$/\2/p" | sort
}
ended_handles=$(handles "bot-$token|late-$token|last-$token")
kept=$(qm_pid_of "kept-$token" 0)
others=("$(qm_pid_of "bot-$token" 0)" "$(qm_pid_of "late-$token" 0)" "$(qm_pid_of "last-$token" 0)")
qm_stop_obs
# OBS's exit waits for the programs it ends and logs each: the lines are all there once it has gone.
terminated=$(qm_launcher_lines | sed -nE 's/^Successfully terminated process \(handle: (0x[0-9a-f]+)\)$/\1/p' | sort)
[ "$terminated" = "$ended_handles" ] ||
	qm_fail "autoclose ended the handles $(paste -sd ' ' <<<"$terminated"), not $(paste -sd ' ' <<<"$ended_handles")"
for pid in "${others[@]}"; do
	ended() { ! qm_running "$pid"; }
	qm_wait_until "process $pid ending at autoclose" ended
done
qm_running "$kept" || qm_fail "the program kept running was ended"
kill "$kept"
qm_note "passed"
