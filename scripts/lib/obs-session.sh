# One OBS Studio session, for scripts/run, scripts/bench, the obs layer and the package test (sourced): a scratch
# folder, a private X server and profile, OBS started and ended cleanly, its log read with deadlines, windows found
# by title, screenshots. Whatever a session starts is ended on every path, by the exit trap that qm_session sets.
#
# QM_WORK: the session's scratch folder, made afresh by qm_session. Everything the session writes stays below it
# (the private HOME and its caches too), so nothing lands in the real home folder or in /tmp.
# QM_OBS: the obs program to start (default: the one on PATH), such as the OBS 30.1.2 that scripts/build-obs makes.
set -euo pipefail

qm_started=()
qm_exit_steps=()
QM_OBS_PID=
QM_OBS=${QM_OBS:-obs}
QM_STARTUP_COMPLETE="==== Startup complete ==============================================="

qm_note() {
	echo "-- $*"
}

qm_fail() {
	echo "FAIL: $*" >&2
	if [ -n "$QM_OBS_PID" ] && [ -f "$QM_WORK/obs.out" ]; then
		echo "-- last lines of OBS's output:" >&2
		tail -n 30 "$QM_WORK/obs.out" >&2
	fi
	exit 1
}

# qm_obs_qt: the major version of the Qt that QM_OBS runs on (5 or 6).
qm_obs_qt() {
	local obs qt
	obs=$(command -v "$QM_OBS") || qm_fail "OBS Studio ($QM_OBS) is not installed"
	qt=$(ldd "$obs" | grep -o 'libQt[56]Widgets' | head -n 1) || true
	[ -n "$qt" ] || qm_fail "cannot tell which Qt $obs runs on"
	echo "${qt:5:1}"
}

# qm_check_qt MODULE: fails unless the module is built on the Qt that OBS runs on (another one aborts inside OBS).
qm_check_qt() {
	local qt
	qt=$(qm_obs_qt)
	[[ $(ldd "$1") == *"libQt${qt}Widgets"* ]] ||
		qm_fail "$1 is not built on Qt $qt as OBS is: use the build that matches OBS"
}

# Running: present and not a zombie (this machine's init does not reap orphans, so ended ones may linger as zombies).
qm_running() {
	local state
	state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
	[ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# Process ids come round again within minutes on a busy machine (pid_max is often 32768), so a process is named by its
# id and its start time (clock ticks after boot, /proc/PID/stat's 22nd field): a signal meant for one that has ended
# must never reach the stranger that took over its id, such as another test's OBS.
qm_start_time() {
	local stat
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	stat=${stat##*) }
	set -- $stat
	echo "${20}"
}

# qm_track PID: a process the session started, ended on exit while it is still the same process.
qm_track() {
	qm_started+=("$1:$(qm_start_time "$1" || true)")
}

# qm_still PID:START: the process is running and is still the one that started then.
qm_still() {
	local pid=${1%%:*} start=${1#*:}
	[ -n "$start" ] && qm_running "$pid" && [ "$(qm_start_time "$pid")" = "$start" ]
}

# A wait's deadline only catches a hang: on a loaded machine OBS may take half a minute to start, so no wait bets
# on how fast anything happens.
QM_WAIT_SECONDS=120

# qm_wait_until DESCRIPTION COMMAND...: polls COMMAND every 0.1 s; fails at the deadline or when OBS ends.
qm_wait_until() {
	local what=$1
	shift
	local deadline=$((SECONDS + QM_WAIT_SECONDS))
	until "$@"; do
		if [ $SECONDS -ge $deadline ]; then
			qm_fail "no $what within $QM_WAIT_SECONDS s"
		fi
		if [ -n "$QM_OBS_PID" ] && ! qm_running "$QM_OBS_PID"; then
			qm_fail "OBS ended while waiting for $what"
		fi
		sleep 0.1
	done
}

# qm_at_exit FUNCTION: called when the script exits, before the steps registered earlier.
qm_at_exit() {
	qm_exit_steps+=("$1")
}

qm_exit() {
	local status=$? i
	set +e
	for ((i = ${#qm_exit_steps[@]} - 1; i >= 0; i--)); do
		"${qm_exit_steps[i]}"
	done
	exit $status
}

# What the session started, newest first: SIGTERM first, so that each can end as it would, SIGKILL for whatever is
# still there after a few seconds.
qm_end_started() {
	local i process deadline=$((SECONDS + 5))
	for ((i = ${#qm_started[@]} - 1; i >= 0; i--)); do
		process=${qm_started[i]}
		qm_still "$process" && kill -TERM "${process%%:*}" 2>/dev/null
	done
	for process in "${qm_started[@]}"; do
		while qm_still "$process" && [ $SECONDS -lt $deadline ]; do
			sleep 0.1
		done
		qm_still "$process" && kill -KILL "${process%%:*}" 2>/dev/null
		wait "${process%%:*}" 2>/dev/null
	done
}

# A fresh scratch folder and the exit trap.
qm_session() {
	: "${QM_WORK:?}"
	rm -rf "$QM_WORK"
	mkdir -p "$QM_WORK"
	trap qm_exit EXIT
	trap 'exit 130' INT TERM
	qm_at_exit qm_end_started
}

# Xvfb on a display that it picks itself; DISPLAY is exported. It listens on Linux's abstract socket alone: the
# socket folder /tmp/.X11-unix is never made, and every X client (libxcb) tries the abstract socket first.
qm_start_xvfb() {
	Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -nolisten unix -noreset 3>"$QM_WORK/display" \
		>"$QM_WORK/xvfb.out" 2>&1 &
	qm_track $!
	qm_wait_until "display from Xvfb" grep -qs '^[0-9]' "$QM_WORK/display"
	DISPLAY=":$(head -n 1 "$QM_WORK/display")"
	export DISPLAY
}

# A private HOME with the first-run wizard and the exit question off, and no plug-in of its own. The XDG folders
# are set too: Mesa puts its shader cache into the passwd entry's home when XDG_CACHE_HOME is unset, whatever HOME
# says.
qm_make_bare_profile() {
	export HOME="$QM_WORK/home"
	export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
	export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$QM_WORK/runtime"
	mkdir -p "$XDG_CONFIG_HOME/obs-studio" "$XDG_RUNTIME_DIR"
	chmod 0700 "$XDG_RUNTIME_DIR"
	printf '[General]\nFirstRun=true\nConfirmOnExit=false\n' >"$XDG_CONFIG_HOME/obs-studio/global.ini"
}

# qm_start_obs ARGUMENTS...: OBS with the private profile; QM_OBS_PID is the obs process itself. The command and the
# environment it had (a caller's VARIABLE=value before qm_start_obs too) are kept for a start that has to be made
# again (qm_wait_started). QM_OBS_RESTART is how to make it, QM_OBS_RUNNER the process whose end ends the start.
qm_start_obs() {
	QM_OBS_COMMAND=("$QM_OBS" --multi --disable-updater "$@")
	mapfile -d '' QM_OBS_ENVIRONMENT < <(env -0)
	QM_OBS_RESTART=(qm_run_obs)
	qm_run_obs
}

qm_run_obs() {
	(cd "$QM_WORK" && exec env -i "${QM_OBS_ENVIRONMENT[@]}" "${QM_OBS_COMMAND[@]}") >"$QM_WORK/obs.out" 2>&1 &
	QM_OBS_PID=$!
	QM_OBS_RUNNER=$QM_OBS_PID
	qm_track "$QM_OBS_PID"
}

qm_log_file() {
	ls -1t "$XDG_CONFIG_HOME/obs-studio/logs/"*.txt 2>/dev/null | head -n 1
}

# The lines of OBS's log without their time stamps.
qm_log() {
	local file
	file=$(qm_log_file)
	[ -n "$file" ] || return 0
	sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}: //' "$file"
}

# grep reads the whole log: with -q it would stop at the first match, and pipefail would count the writer's SIGPIPE.
qm_log_has() {
	qm_log | grep -xF -- "$1" >/dev/null
}

# What the launcher and closer log: what they start, open, skip and end, and what fails.
QM_LAUNCHER_LINES="^(Successfully launched: |Successfully opened file: |Failed to launch |Failed to open file '|"
QM_LAUNCHER_LINES+="Program '.*' is already running, skipping launch$|Loadout '.*' not found$|"
QM_LAUNCHER_LINES+="Successfully terminated process |Failed to terminate process |Failed to get process ID |Process already ended )"

qm_launcher_filter() {
	grep -E "$QM_LAUNCHER_LINES" || true
}

qm_launcher_lines() {
	qm_log | qm_launcher_filter
}

# Everything the module logs: the launcher's lines, the configuration's warnings and the lines that name it.
qm_module_filter() {
	grep -E "quickmuster|$QM_LAUNCHER_LINES|^(Configuration file '|Could not save the configuration)" || true
}

# qm_wait_log LINE: the exact line (time stamp aside) appears in OBS's log.
qm_wait_log() {
	qm_wait_until "log line '$1'" qm_log_has "$1"
}

qm_startup_complete() {
	qm_log_has "$QM_STARTUP_COMPLETE"
}

qm_started_or_ended() {
	qm_startup_complete || ! qm_running "$QM_OBS_PID"
}

# OBS 30.1.2 can crash while it starts, in its own audio thread: audio_output_open starts the thread before it stores
# the output that the thread's callback reads, and a busy machine lets the thread get there first. That is before OBS
# loads any module (they load after its video reset), so none of the plug-in's code has run: such a start is made
# again, twice at most, its log and output kept aside. Any other end of OBS before its start-up completed fails.
qm_wait_started() {
	local restart status log
	for restart in 1 2 3; do
		qm_wait_until "log line '$QM_STARTUP_COMPLETE'" qm_started_or_ended
		qm_startup_complete && return 0
		[ "$restart" -lt 3 ] && ! qm_log_has 'video settings reset:' ||
			qm_fail "OBS ended while waiting for log line '$QM_STARTUP_COMPLETE'"
		status=0
		wait "$QM_OBS_RUNNER" 2>/dev/null || status=$?
		log=$(qm_log_file)
		[ -z "$log" ] || mv "$log" "$QM_WORK/start-ended-$restart.txt"
		mv "$QM_WORK/obs.out" "$QM_WORK/start-ended-$restart.out"
		qm_note "OBS ended (status $status) before loading any module; it is started again"
		"${QM_OBS_RESTART[@]}"
	done
}

# qm_windows_titled TITLE-REGEX: the ids of the visible windows whose titles match, one per line. A window that goes
# while xdotool walks the tree makes it fail with BadWindow, and it exits 1 as when nothing matches: the walk is taken
# again.
qm_windows_titled() {
	local ids attempt
	for attempt in 1 2 3 4 5; do
		ids=$(xdotool search --onlyvisible --name "$1" 2>"$QM_WORK/xdotool.err") || true
		if ! grep -q '^X Error' "$QM_WORK/xdotool.err"; then
			[ -z "$ids" ] || printf '%s\n' "$ids"
			return 0
		fi
	done
	qm_fail "xdotool failed $attempt times: $(head -n 1 "$QM_WORK/xdotool.err")"
}

qm_window_exists() {
	[ -n "$(qm_windows_titled "$1")" ]
}

# qm_wait_window TITLE-REGEX: prints the id of the first window whose title matches.
qm_wait_window() {
	qm_wait_until "window titled '$1'" qm_window_exists "$1"
	qm_windows_titled "$1" | head -n 1
}

# Presses Return in the window, which answers a message box with its default button.
qm_answer() {
	xdotool windowfocus --sync "$1" key Return
}

# qm_screenshot NAME: the whole screen as $QM_WORK/NAME.png; prints the path.
qm_screenshot() {
	local file="$QM_WORK/$1.png"
	import -window root "$file"
	echo "$file"
}

# Opens OBS's Tools menu by its key, notes a screenshot of it (tools-menu.png) and closes it again.
qm_show_tools_menu() {
	local main screenshot
	main=$(qm_wait_window '^OBS [0-9]')
	xdotool windowfocus --sync "$main" key alt+t
	sleep 0.5
	screenshot=$(qm_screenshot tools-menu)
	qm_note "Tools menu: $screenshot"
	xdotool key Escape
}

# The kernel names the function that a sleeping thread waits in; poll and ppoll both wait in do_sys_poll, on every
# architecture (their system-call numbers differ from one to the next). The process's own entry is its main thread,
# which is OBS's UI thread.
qm_ui_thread_polls() {
	[ "$(cat "/proc/$QM_OBS_PID/wchan" 2>/dev/null)" = do_sys_poll ]
}

qm_idle_for_a_while() {
	local i
	for i in 1 2 3 4 5 6; do
		qm_ui_thread_polls || return 1
		sleep 0.05
	done
}

# OBS 29 closes its main window from inside its SIGINT handler: a signal that lands while the UI thread is still busy
# (loading effects just after start-up) can deadlock or crash OBS itself. So the signal waits until the UI thread
# has sat in its event loop's poll for a while.
qm_wait_idle() {
	qm_wait_until "idle UI thread in OBS" qm_idle_for_a_while
}

# Whether OBS's log ends each output it started (recording, stream, replay buffer, virtual camera) with its stop line.
qm_outputs_stopped() {
	qm_log | awk '/^==== (Recording|Streaming|Replay Buffer|Virtual Camera) (Start|Stop) =+$/ {
		kind = $0; sub(/^==== /, "", kind); sub(/ =+$/, "", kind)
		event = kind; sub(/ [^ ]+$/, "", kind); sub(/^.* /, "", event)
		last[kind] = event
	} END { for (kind in last) if (last[kind] == "Start") exit 1 }'
}

# OBS 29 can crash when SIGINT comes while an output is still stopping: the output's stop is queued to the UI thread
# and runs into the shutdown. OBS writes the stop line in that queued step, the one that also reports the stop to
# obs-websocket (RecordStateChanged, OBS_WEBSOCKET_OUTPUT_STOPPED), after the output itself is no longer active.
qm_wait_outputs_stopped() {
	qm_wait_until "stop line in OBS's log for every output it started" qm_outputs_stopped
}

# SIGINT to OBS itself, once its outputs have stopped; it must exit with 0 and report no leaks.
qm_stop_obs() {
	qm_wait_outputs_stopped
	qm_wait_idle
	kill -INT "$QM_OBS_PID"
	local deadline=$((SECONDS + QM_WAIT_SECONDS))
	while qm_running "$QM_OBS_PID"; do
		[ $SECONDS -lt $deadline ] || qm_fail "OBS did not end within $QM_WAIT_SECONDS s of SIGINT"
		sleep 0.1
	done
	local status=0
	wait "$QM_OBS_PID" || status=$?
	QM_OBS_PID=
	[ $status -eq 0 ] || qm_fail "OBS exited with $status after SIGINT"
	qm_log_has "Number of memory leaks: 0" || qm_fail "OBS reports memory leaks: $(qm_log | grep 'memory leaks')"
}
