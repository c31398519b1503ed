#!/usr/bin/env bash
# A program that ignores SIGTERM, in real OBS: "Quit Apps" returns at once and OBS's window takes the next press while
# the program is given its grace period; "Launch Apps" then starts it again; the old one is forced to end and only
# then logged as terminated. At exit, with autoclose on, OBS waits for the new one in the same way: no line is written
# before its process has gone, and none of the programs outlives OBS.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

token=$$
programs="$QM_WORK/Stream Tools"
stubborn=stubborn-$token.sh chat=stream-chat-$token
mkdir -p "$programs"
mkfifo "$programs/$stubborn.fifo"
# Records itself as the helpers do, notes each SIGTERM it ignores, and waits without a child of its own.
cat >"$programs/$stubborn" <<'SH'
#!/bin/sh
trap 'echo "asked ${0##*/} $$" >>"$QUICKMUSTER_TEST_RECORD"' TERM
set -- "$0" $(cat /proc/$$/stat)
printf 'start %s 0 %s %s %s\n' "${1##*/}" "$$" "$5" "$7" >>"$QUICKMUSTER_TEST_RECORD"
while :; do read line <"$1.fifo"; done 2>/dev/null
SH
chmod 0755 "$programs/$stubborn"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"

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
                {"executable": "$stubborn", "minimized": false, "path": "$programs"},
                {"executable": "$chat", "minimized": false, "path": "$programs"}
            ]
        }
    ]
}
JSON

handle='\(handle: (0x[0-9a-f]+)\)'
# The handle of the nth "Successfully launched:" line of a program.
launched_handle() {
	qm_launcher_lines | sed -nE "s/^Successfully launched: $1 $handle\$/\\1/p" | sed -n "${2}p"
}
# The process id of the nth start of a program, from the record.
started_pid() {
	awk -v name="$1" '$1 == "start" && $2 == name {print $4}' "$QM_RECORD" | sed -n "${2}p"
}
terminated() {
	qm_log_has "Successfully terminated process (handle: $1)"
}
# Fails when the line for the handle is in the log while its process still runs: looked at in that order, a line
# seen before a running process was written before that process ended.
truthful_until_gone() {
	local logged=no
	terminated "$1" && logged=yes
	if qm_running "$2"; then
		[ $logged = no ] || qm_fail "the line for $1 was written while process $2 still ran"
		return 1
	fi
}

qm_start_obs --quickmuster Stream
qm_wait_started
qm_wait_records start 2
first=$(launched_handle "$stubborn" 1)
first_pid=$(started_pid "$stubborn" 1)
[ -n "$first" ] && [ -n "$first_pid" ] || qm_fail "the stubborn program did not start: $(qm_launcher_lines)"

qm_atspi press Tools Quickmuster
qm_wait_window '^Quickmuster Settings$' >/dev/null
# The two presses come one right after the other, which on an idle machine is well within the grace period: the
# window answers the second while the program is being ended, and the program on its way out does not count as
# running. Whether the launch came while the one before was still being ended is read from the log's order; one
# that came after it had ended (a machine too busy to take the second press in time) is a plain restart, checked
# the same way, and the cycle is tried again: the deadline only catches a hang.
previous=$first previous_pid=$first_pid n=1
deadline=$((SECONDS + QM_WAIT_SECONDS))
while :; do
	n=$((n + 1))
	qm_atspi press 'Quickmuster Settings' 'Quit Apps' 'Launch Apps'
	next_launched() { test -n "$(launched_handle "$stubborn" "$n")"; }
	qm_wait_until "launch $n of the stubborn program" next_launched
	second=$(launched_handle "$stubborn" "$n")
	! qm_log_has "Program '$stubborn' is already running, skipping launch" ||
		qm_fail "the program being ended counted as running"
	qm_wait_until "SIGTERM reaching the stubborn program" grep -qxF "asked $stubborn $previous_pid" "$QM_RECORD"
	qm_wait_until "the end of the stubborn program" truthful_until_gone "$previous" "$previous_pid"
	qm_wait_until "the line for the stubborn program" terminated "$previous"
	qm_wait_records start $((2 * n))
	second_pid=$(started_pid "$stubborn" "$n")
	ended_after_launch() {
		qm_launcher_lines | awk -v launch="Successfully launched: $stubborn (handle: $second)" \
			-v ended="Successfully terminated process (handle: $previous)" '$0 == launch {l = NR} $0 == ended {e = NR}
			END {exit !(l && e > l)}'
	}
	ended_after_launch && break
	[ $SECONDS -lt $deadline ] ||
		qm_fail "no launch came while the stubborn program was being ended within $QM_WAIT_SECONDS s: $(qm_launcher_lines)"
	qm_note "launch $n came once the stubborn program had ended; once more"
	previous=$second previous_pid=$second_pid
done
qm_running "$second_pid" || qm_fail "the stubborn program's last start is not running"

qm_stop_obs
terminated "$second" || qm_fail "no line for the second stubborn program: $(qm_launcher_lines | tail -n 3)"
grep -qxF "asked $stubborn $second_pid" "$QM_RECORD" || qm_fail "the second one was not asked first"
! qm_running "$second_pid" || qm_fail "the stubborn program outlived OBS"
for pid in $(qm_recorded_pids); do
	! qm_running "$pid" || qm_fail "process $pid outlived OBS"
done
! qm_log | grep '^Failed to terminate process ' >/dev/null || qm_fail "a failure was logged: $(qm_launcher_lines)"
qm_note "passed"
