# OBS under gdb for the obs layer's exit tests (sourced after obs-lib.sh): a crash leaves a backtrace without any
# machine-wide core setting, and each end of OBS is told apart: a clean exit, a crash with the plug-in's frames, one
# all in OBS's own, or a hang.
#
# qm_gdb_start_obs ARGUMENTS...: OBS with the private profile under gdb, which passes SIGINT on to it without
# stopping; QM_OBS_PID is the obs process itself, so that signals and the session library's waits reach OBS, not gdb.
qm_gdb_start_obs() {
	local i
	QM_OBS_RESTART=(qm_gdb_start_obs "$@")
	(cd "$QM_WORK" && exec gdb -batch -nx -q -ex 'set startup-with-shell off' \
		-ex 'handle SIGINT nostop noprint pass' -ex 'handle SIGPIPE nostop noprint pass' \
		-ex 'handle SIGTERM nostop noprint pass' -ex run -ex 'echo ==== backtrace\n' -ex bt \
		-ex 'echo ==== threads\n' -ex 'thread apply all bt 30' -ex 'echo ==== libraries\n' -ex 'info sharedlibrary' \
		--args "$QM_OBS" --multi --disable-updater "$@") >"$QM_WORK/obs.out" 2>&1 &
	QM_GDB_PID=$!
	QM_OBS_RUNNER=$QM_GDB_PID
	qm_track "$QM_GDB_PID"
	QM_OBS_PID=
	for ((i = 0; i < 200; i++)); do
		QM_OBS_PID=$(ps --ppid "$QM_GDB_PID" -o pid=,comm= | awk '$2 == "obs" {print $1}') || true
		[ -n "$QM_OBS_PID" ] && return 0
		sleep 0.05
	done
	qm_fail "obs did not start under gdb: $(tail -n 5 "$QM_WORK/obs.out")"
}

# qm_gdb_end_obs SECONDS: SIGINT to OBS itself, then waits up to SECONDS for gdb to be done. Sets QM_OBS_END to
# "exited N", "crash-ours", "crash-obs" or "hang" and keeps gdb's output as QM_WORK/obs.out. A hung OBS gets SIGABRT,
# so that gdb shows where it hung. A crash without a backtrace counts as the plug-in's.
qm_gdb_end_obs() {
	local seconds=$1 deadline frames
	kill -INT "$QM_OBS_PID" 2>/dev/null || true
	deadline=$((SECONDS + seconds))
	while qm_running "$QM_GDB_PID" && [ $SECONDS -lt $deadline ]; do
		sleep 0.1
	done
	QM_OBS_END=
	if qm_running "$QM_GDB_PID"; then
		QM_OBS_END=hang
		kill -ABRT "$QM_OBS_PID" 2>/dev/null || true
		deadline=$((SECONDS + 20))
		while qm_running "$QM_GDB_PID" && [ $SECONDS -lt $deadline ]; do
			sleep 0.1
		done
		qm_running "$QM_GDB_PID" && kill -KILL "$QM_GDB_PID" "$QM_OBS_PID" 2>/dev/null
	fi
	wait "$QM_GDB_PID" 2>/dev/null || true
	QM_OBS_PID=
	[ -n "$QM_OBS_END" ] && return 0
	if grep -q '^\[Inferior 1 (process [0-9]*) exited normally\]' "$QM_WORK/obs.out"; then
		QM_OBS_END="exited 0"
	elif grep -q '^\[Inferior 1 (process [0-9]*) exited with code' "$QM_WORK/obs.out"; then
		QM_OBS_END="exited $(grep -o 'exited with code [0-9]*' "$QM_WORK/obs.out" | head -n 1 | awk '{print $4}')"
	else
		frames=$(awk '/^==== backtrace$/ {on = 1; next} /^==== threads$/ {on = 0} on && /^#[0-9]/' "$QM_WORK/obs.out")
		if [ -z "$frames" ] || qm_gdb_frames_of_plugin <<<"$frames"; then
			QM_OBS_END=crash-ours
		else
			QM_OBS_END=crash-obs
		fi
	fi
}

# Whether one of the frames on standard input is the plug-in's: its address lies in quickmuster.so's code as gdb
# listed the libraries, or gdb names one of the plug-in's source folders or its module file.
qm_gdb_frames_of_plugin() {
	local range from to line address
	range=$(awk '/^==== libraries$/ {on = 1} on && /\/quickmuster\.so$/ {print $1, $2; exit}' "$QM_WORK/obs.out")
	read -r from to <<<"$range"
	while read -r line; do
		grep -qE '/src/(config|integration|launch|plugin|ui)/|quickmuster\.so' <<<"$line" && return 0
		read -r _ address _ <<<"$line"
		[[ $address == 0x* ]] && [ -n "$from" ] && ((address >= from && address < to)) && return 0
	done
	return 1
}
