#!/usr/bin/env bash
# OBS exits safely under remote load: rounds of SIGINT (30 unless the argument says otherwise) while 8 real
# obs-websocket clients call GetStatus, LaunchLoadout and QuitPrograms as fast as they are answered, each round's OBS
# under gdb. Counts the crashes with the plug-in's frames (a crash without a backtrace among them), the hangs, the
# clean exits that report leaks, and the programs left running without a record in launched.json: each must be 0.
# Crashes all in OBS's own frames are counted apart. Autoclose is on in every other round, and the signal comes 0 to
# 0.9 s after every client has had its first answer.
source "$(dirname "$0")/obs-lib.sh"
source "$(dirname "$0")/obs-under-gdb.sh"
rounds=${1:-30}
clients=8
qm_setup
qm_start_xvfb

token=$$
programs="$QM_WORK/programs"
mkdir -p "$programs"
entries=
for i in 1 2 3; do
	install -m 0755 "$QM_HELPERS/stream-chat" "$programs/load-$i-$token"
	entries+="${entries:+,}{\"executable\": \"load-$i-$token\", \"minimized\": false, \"path\": \"$programs\"}"
done

# The processes launched.json names, one id a line.
recorded_ids() {
	[ -f "$QM_CONFIG_FOLDER/launched.json" ] || return 0
	qm_json 'data.processes.map(p => p.processId).join("\n")' <"$QM_CONFIG_FOLDER/launched.json"
}

# The helpers of this round that still run although launched.json does not name them. An id of one that has ended may
# belong to another process by now, on a busy machine within the round.
unrecorded_programs() {
	local pid ids count=0
	ids=$(recorded_ids)
	for pid in $(qm_recorded_pids); do
		qm_running "$pid" && qm_helper_of_this_test "$pid" || continue
		grep -qx "$pid" <<<"$ids" || count=$((count + 1))
	done
	echo $count
}

# Until every client has had an answer; false when OBS or the clients end first.
wait_loaded() {
	local deadline=$((SECONDS + QM_WAIT_SECONDS))
	until grep -q '^loaded$' "$QM_WORK/load.err" 2>/dev/null; do
		[ $SECONDS -lt $deadline ] && qm_running "$QM_OBS_PID" && qm_running "$1" || return 1
		sleep 0.05
	done
}

crashes_ours=0 crashes_obs=0 hangs=0 leaks=0 other_exits=0 unrecorded=0 shutting_down=0 answers=0
for ((round = 1; round <= rounds; round++)); do
	autoclose=$([ $((round % 2)) -eq 0 ] && echo true || echo false)
	rm -rf "$QM_WORK/home" "$QM_RECORD" "$QM_WORK/load.err" "$QM_WORK/load.out"
	qm_make_profile
	qm_enable_websocket
	mkdir -p "$QM_CONFIG_FOLDER"
	cat >"$QM_CONFIG_FILE" <<-JSON
		{"enabled": false, "currentLoadout": "Stream", "autoclose": $autoclose,
		 "loadouts": [{"name": "Stream", "programs": [$entries]}]}
	JSON

	qm_gdb_start_obs
	qm_wait_started
	qm_wait_websocket
	qm_wait_idle
	timeout 120 node "$QM_NODE/load-client.mjs" "$QM_WS_PORT" $clients >"$QM_WORK/load.out" 2>"$QM_WORK/load.err" &
	load=$!
	wait_loaded $load || qm_note "round $round: OBS or the clients ended before every client had an answer"
	sleep "0.$((round % 10))"
	qm_gdb_end_obs "$QM_WAIT_SECONDS"
	wait $load || qm_note "round $round: the clients exited with $?: $(cat "$QM_WORK/load.err")"

	case $QM_OBS_END in
	crash-ours) crashes_ours=$((crashes_ours + 1)) ;;
	crash-obs) crashes_obs=$((crashes_obs + 1)) ;;
	hang) hangs=$((hangs + 1)) ;;
	"exited 0") qm_log_has "Number of memory leaks: 0" || leaks=$((leaks + 1)) ;;
	*) other_exits=$((other_exits + 1)) ;;
	esac
	left=$(unrecorded_programs)
	unrecorded=$((unrecorded + left))
	counts=$(cat "$QM_WORK/load.out" 2>/dev/null)
	[ -n "$counts" ] || counts='{"ok":0,"errors":{}}'
	answers=$((answers + $(qm_json 'data.ok + Object.values(data.errors).reduce((a, b) => a + b, 0)' <<<"$counts")))
	shutting_down=$((shutting_down + $(qm_json 'data.errors["OBS is shutting down"] ?? 0' <<<"$counts")))
	qm_note "round $round (autoclose $autoclose): $QM_OBS_END, $left unrecorded, answers $counts"
	if [ "$QM_OBS_END" != "exited 0" ]; then
		mkdir -p "$QM_WORK/ends"
		cp "$QM_WORK/obs.out" "$QM_WORK/ends/round-$round.txt"
		awk '/^==== backtrace$/ {on = 1} /^==== threads$/ {on = 0} on && shown++ < 25' "$QM_WORK/obs.out"
	fi
	# A round that left programs without a record keeps what tells why: OBS's log, launched.json and the record.
	if [ "$left" -gt 0 ]; then
		mkdir -p "$QM_WORK/ends/round-$round"
		cp "$(qm_log_file)" "$QM_WORK/ends/round-$round/obs-log.txt"
		cp "$QM_RECORD" "$QM_WORK/ends/round-$round/record"
		cp "$QM_CONFIG_FOLDER/launched.json" "$QM_WORK/ends/round-$round/" 2>/dev/null || true
		ps -o pid,ppid,stat,lstart,args -p "$(qm_recorded_pids | paste -sd, -)" >"$QM_WORK/ends/round-$round/ps.txt" || true
	fi
	qm_end_recorded || true
done

qm_note "rounds: $rounds"
qm_note "crashes with the plug-in's frames (or without a backtrace): $crashes_ours"
qm_note "crashes all in OBS's own frames: $crashes_obs"
qm_note "hangs: $hangs"
qm_note "clean exits that report leaks: $leaks"
qm_note "other exits: $other_exits"
qm_note "programs left running without a record: $unrecorded"
qm_note "answers to the clients: $answers, of them 'OBS is shutting down': $shutting_down"
[ $crashes_ours -eq 0 ] && [ $hangs -eq 0 ] && [ $leaks -eq 0 ] && [ $other_exits -eq 0 ] && [ $unrecorded -eq 0 ] ||
	qm_fail "OBS did not exit safely under remote load (backtraces and the rounds' logs in $QM_WORK/ends)"
qm_note "passed"
