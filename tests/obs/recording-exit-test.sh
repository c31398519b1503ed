#!/usr/bin/env bash
# A triggered recording that OBS's exit finds stopping or just stopped still ends the program its loadout quits on
# stop: StopRecord, then SIGINT after each of a range of delays, each OBS under gdb. Autoclose is off, so only the
# trigger's end can end the program. A crash all in OBS's own frames (OBS 29 sometimes crashes on SIGINT right after
# an output stops) is counted apart and its delay tried again, twice at most; one with the plug-in's frames, a hang
# or a program that outlives OBS fails the test.
source "$(dirname "$0")/obs-lib.sh"
source "$(dirname "$0")/obs-under-gdb.sh"
qm_setup
qm_start_xvfb

token=$$
programs="$QM_WORK/programs"
chat=rec-chat-$token
mkdir -p "$programs"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"

recording() { qm_ws GetRecordStatus | qm_json 'data.outputActive' | grep -qx true; }

# One delay; false when OBS crashed in its own frames, so that the delay is tried again.
one_round() {
	local delay=$1 pid
	rm -rf "$QM_WORK/home" "$QM_RECORD"
	qm_make_profile
	qm_enable_websocket
	mkdir -p "$QM_CONFIG_FOLDER" "$HOME/Videos"
	cat >"$QM_CONFIG_FILE" <<-JSON
		{"enabled": false, "autoclose": false,
		 "loadouts": [{"name": "Rec", "launchOn": ["recording"], "quitOnStop": true,
		               "programs": [{"executable": "$chat", "minimized": false, "path": "$programs"}]}]}
	JSON
	qm_gdb_start_obs
	qm_wait_started
	qm_wait_websocket
	qm_wait_idle
	qm_ws StartRecord >/dev/null || qm_fail "StartRecord failed"
	qm_wait_records start 1
	pid=$(qm_pid_of "$chat" 0)
	qm_wait_until "the recording to run" recording
	qm_ws StopRecord >/dev/null || qm_fail "StopRecord failed"
	sleep "$delay"
	qm_gdb_end_obs 30
	qm_note "delay $delay s: $QM_OBS_END"
	case $QM_OBS_END in
	"exited 0") ;;
	crash-obs)
		cp "$QM_WORK/obs.out" "$QM_WORK/crash-$delay-$RANDOM.txt"
		qm_end_recorded || true
		return 1
		;;
	*)
		awk '/^==== backtrace$/ {on = 1} /^==== threads$/ {on = 0} on && shown++ < 25' "$QM_WORK/obs.out"
		qm_fail "OBS ended with $QM_OBS_END $delay s after StopRecord"
		;;
	esac
	ended() { ! qm_running "$pid"; }
	qm_wait_until "end of the program the recording launched ($delay s after StopRecord)" ended
	qm_end_recorded || true
}

obs_crashes=0
for delay in 0 0.05 0.1 0.2 0.3 0.5 0.8; do
	for attempt in 1 2 3; do
		one_round "$delay" && break
		obs_crashes=$((obs_crashes + 1))
		[ $attempt -lt 3 ] || qm_fail "OBS crashed in its own frames three times at $delay s"
	done
done
qm_note "crashes all in OBS's own frames, tried again: $obs_crashes"
qm_note "passed"
