# Shared by the obs layer's tests (sourced): a private X server and profile, the module installed per user, OBS
# started and stopped, its log read with deadlines, windows found by title, screenshots. Every process started here
# is ended on every path: qm_cleanup runs on exit.
#
# The caller's environment: QM_MODULE (the built quickmuster.so), QM_WORK (a scratch folder of the test's own),
# QM_HELPERS (the built helper programs), QM_HELPER_SOURCE (the helper scripts), QM_SOURCE (this folder).
set -euo pipefail

: "${QM_MODULE:?}" "${QM_WORK:?}" "${QM_HELPERS:?}" "${QM_HELPER_SOURCE:?}" "${QM_SOURCE:?}"

qm_started=()
QM_OBS_PID=
QM_RECORD="$QM_WORK/record"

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

# Running: present and not a zombie (this machine's init does not reap orphans, so ended ones may linger as zombies).
qm_running() {
	local state
	state=$(awk '/^State:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
	[ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# qm_wait_until SECONDS DESCRIPTION COMMAND...: polls COMMAND every 0.1 s; fails the test at the deadline.
qm_wait_until() {
	local seconds=$1 what=$2
	shift 2
	local deadline=$((SECONDS + seconds))
	until "$@"; do
		if [ $SECONDS -ge $deadline ]; then
			qm_fail "no $what within $seconds s"
		fi
		if [ -n "$QM_OBS_PID" ] && ! qm_running "$QM_OBS_PID"; then
			qm_fail "OBS ended while waiting for $what"
		fi
		sleep 0.1
	done
}

qm_cleanup() {
	local status=$?
	set +e
	# Helpers first: the record names only processes this test started, and they never outlive it.
	if [ -f "$QM_RECORD" ]; then
		for pid in $(qm_recorded_pids); do
			qm_running "$pid" && kill -KILL "$pid" 2>/dev/null
		done
	fi
	local i
	for ((i = ${#qm_started[@]} - 1; i >= 0; i--)); do
		local pid=${qm_started[i]}
		if qm_running "$pid"; then
			kill -KILL "$pid" 2>/dev/null
		fi
		wait "$pid" 2>/dev/null
	done
	exit $status
}

# A fresh scratch folder and the exit trap.
qm_setup() {
	rm -rf "$QM_WORK"
	mkdir -p "$QM_WORK"
	trap qm_cleanup EXIT
	trap 'exit 130' INT TERM
	local module_qt obs_qt
	module_qt=$(ldd "$QM_MODULE" | grep -o 'libQt[56]Widgets' | head -n 1)
	obs_qt=$(ldd "$(command -v obs)" | grep -o 'libQt[56]Widgets' | head -n 1)
	[ -n "$obs_qt" ] || qm_fail "cannot tell which Qt the installed OBS uses"
	[ "$module_qt" = "$obs_qt" ] ||
		qm_fail "the module uses $module_qt but OBS uses $obs_qt: run the obs layer from the build that matches OBS"
}

# Xvfb on a free display; DISPLAY is exported.
qm_start_xvfb() {
	Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$QM_WORK/display" \
		>"$QM_WORK/xvfb.out" 2>&1 &
	qm_started+=($!)
	qm_wait_until 10 "display from Xvfb" grep -q '^[0-9]' "$QM_WORK/display"
	export DISPLAY=":$(head -n 1 "$QM_WORK/display")"
}

# A private HOME with the first-run wizard and the exit question off, and no plug-in of its own.
qm_make_bare_profile() {
	export HOME="$QM_WORK/home"
	export XDG_CONFIG_HOME="$HOME/.config"
	export XDG_RUNTIME_DIR="$QM_WORK/runtime"
	mkdir -p "$XDG_CONFIG_HOME/obs-studio" "$XDG_RUNTIME_DIR"
	chmod 0700 "$XDG_RUNTIME_DIR"
	printf '[General]\nFirstRun=true\nConfirmOnExit=false\n' >"$XDG_CONFIG_HOME/obs-studio/global.ini"
}

# The private profile with the module installed for this user.
qm_make_profile() {
	qm_make_bare_profile
	install -D -m 0644 "$QM_MODULE" "$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/bin/64bit/quickmuster.so"
	QM_CONFIG_FOLDER="$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster"
	QM_CONFIG_FILE="$QM_CONFIG_FOLDER/config.json"
	export QUICKMUSTER_TEST_RECORD="$QM_RECORD"
	# The accessibility bus, started on demand by the test's D-Bus session, keeps its socket under these: private
	# ones, so that tests running side by side do not take each other's.
	if [ -n "${QM_IN_DBUS:-}" ]; then
		dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME ||
			qm_fail "could not pass the private profile to the D-Bus session"
	fi
}

# The usual start of a test: scratch folder, X server, profile.
qm_prepare() {
	qm_setup
	qm_start_xvfb
	qm_make_profile
}

# qm_start_obs ARGUMENTS...: OBS with the private profile; QM_OBS_PID is the obs process itself.
qm_start_obs() {
	(cd "$QM_WORK" && exec obs --multi --disable-updater "$@") >"$QM_WORK/obs.out" 2>&1 &
	QM_OBS_PID=$!
	qm_started+=("$QM_OBS_PID")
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

# Keeps the launcher's and closer's lines: what they start, open, skip and end, and what fails.
qm_launcher_filter() {
	grep -E "^(Successfully launched: |Successfully opened file: |Failed to launch |Failed to open file '|Program '.*' is already running, skipping launch$|Loadout '.*' not found$|Successfully terminated process |Failed to terminate process |Failed to get process ID )" || true
}

qm_launcher_lines() {
	qm_log | qm_launcher_filter
}

qm_log_has() {
	qm_log | grep -qxF -- "$1"
}

# qm_wait_log LINE [SECONDS]: the exact line (time stamp aside) appears in OBS's log.
qm_wait_log() {
	qm_wait_until "${2:-30}" "log line '$1'" qm_log_has "$1"
}

qm_wait_started() {
	qm_wait_log "==== Startup complete ===============================================" "${1:-30}"
}

qm_window_exists() {
	xdotool search --onlyvisible --name "$1" >/dev/null 2>&1
}

# qm_wait_window TITLE-REGEX [SECONDS]: prints the id of the first window whose title matches.
qm_wait_window() {
	qm_wait_until "${2:-30}" "window titled '$1'" qm_window_exists "$1"
	xdotool search --onlyvisible --name "$1" | head -n 1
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

qm_main_thread_polls() {
	local call
	call=$(cut -d ' ' -f 1 "/proc/$QM_OBS_PID/syscall" 2>/dev/null) || return 1
	[ "$call" = 7 ] || [ "$call" = 271 ]
}

qm_idle_for_a_while() {
	local i
	for i in 1 2 3 4 5 6; do
		qm_main_thread_polls || return 1
		sleep 0.05
	done
}

# OBS 29 closes its main window from inside its SIGINT handler: a signal that lands while the UI thread is still busy
# (loading effects just after start-up) can deadlock or crash OBS itself. So the signal waits until the UI thread
# has sat in its event loop's poll for a while.
qm_wait_idle() {
	qm_wait_until 30 "idle UI thread in OBS" qm_idle_for_a_while
}

# SIGINT to OBS itself, then its exit code must be 0.
qm_stop_obs() {
	qm_wait_idle
	kill -INT "$QM_OBS_PID"
	local deadline=$((SECONDS + 30))
	while qm_running "$QM_OBS_PID"; do
		[ $SECONDS -lt $deadline ] || qm_fail "OBS did not end within 30 s of SIGINT"
		sleep 0.1
	done
	local status=0
	wait "$QM_OBS_PID" || status=$?
	QM_OBS_PID=
	[ $status -eq 0 ] || qm_fail "OBS exited with $status after SIGINT"
	qm_log_has "Number of memory leaks: 0" || qm_fail "OBS reports memory leaks: $(qm_log | grep 'memory leaks')"
}

# Under a D-Bus session of its own, with OBS on the accessibility bus: call first thing, with the script's arguments.
qm_accessibility() {
	if [ -z "${QM_IN_DBUS:-}" ]; then
		QM_IN_DBUS=1 exec timeout 300 dbus-run-session -- bash "$0" "$@"
	fi
	export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

qm_atspi() {
	timeout 60 /usr/bin/python3 "$QM_SOURCE/atspi-query.py" "$@"
}

# The record of the helper programs (helpers/muster-helper.c, helpers/stream-bot.sh): "start NAME LEVEL PID PPID
# SID" and "term NAME LEVEL PID VERDICT"; names may hold spaces, so fields are counted from the end.
qm_recorded_pids() {
	awk '$1 == "start" {print $(NF - 2)}' "$QM_RECORD" 2>/dev/null
}

qm_record_count() {
	[ -f "$QM_RECORD" ] || { echo 0; return; }
	grep -c "^$1 " "$QM_RECORD" || true
}

qm_wait_records() {
	qm_wait_until "${3:-10}" "$2 '$1' lines in the helper record" qm_record_at_least "$1" "$2"
}

qm_record_at_least() {
	[ "$(qm_record_count "$1")" -ge "$2" ]
}

# qm_pid_of NAME LEVEL: the recorded process id of a helper.
qm_pid_of() {
	awk -v name="$1" -v level="$2" '$1 == "start" {
		n = $2; for (i = 3; i <= NF - 4; i++) n = n " " $i
		if (n == name && $(NF - 3) == level) print $(NF - 2)
	}' "$QM_RECORD"
}

# Whether SIGTERM was sent to the process and is still pending in it (the C helpers keep it blocked until they end).
qm_term_pending() {
	local mask
	mask=$(awk '/^ShdPnd:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
	[ -n "$mask" ] && [ $(((0x$mask >> 14) & 1)) -eq 1 ]
}
