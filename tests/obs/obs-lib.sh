# The obs layer's own fixtures over the session library (sourced): the module installed per user, the record of the
# helper programs, and AT-SPI under a D-Bus session of the test's own. The helpers a test started are ended on exit.
#
# The caller's environment: QM_OBS (the obs program), QM_OBS_MISSING (set when this build has no host for the
# layer: what to provide), QM_MODULE (the built quickmuster.so), QM_WORK (a scratch folder of the test's own),
# QM_HELPERS (the built helper programs), QM_HELPER_SOURCE (the helper scripts), QM_SOURCE (this folder).
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/obs-session.sh"

: "${QM_MODULE:?}" "${QM_WORK:?}" "${QM_HELPERS:?}" "${QM_HELPER_SOURCE:?}" "${QM_SOURCE:?}"

QM_RECORD="$QM_WORK/record"

# The helpers a test started, by the record: they never outlive it. A recorded id that has ended may belong to
# another process by now; a helper of this test is the one whose environment names this test's record.
qm_end_recorded() {
	local pid
	[ -f "$QM_RECORD" ] || return 0
	for pid in $(qm_recorded_pids); do
		qm_running "$pid" && qm_helper_of_this_test "$pid" && kill -KILL "$pid" 2>/dev/null
	done
}

qm_helper_of_this_test() {
	tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -xF "QUICKMUSTER_TEST_RECORD=$QM_RECORD" >/dev/null
}

# A fresh scratch folder and the exit trap, for the module built on OBS's Qt, in the host this build names.
qm_setup() {
	[ -z "${QM_OBS_MISSING:-}" ] || qm_fail "$QM_OBS_MISSING"
	qm_session
	qm_at_exit qm_end_recorded
	qm_check_qt "$QM_MODULE"
}

# The private profile with the module and its texts installed for this user.
qm_make_profile() {
	qm_make_bare_profile
	install -D -m 0644 "$QM_MODULE" "$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/bin/64bit/quickmuster.so"
	install -D -m 0644 "$QM_SOURCE/../../data/locale/en-US.ini" \
		"$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/data/locale/en-US.ini"
	QM_CONFIG_FOLDER="$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster"
	QM_CONFIG_FILE="$QM_CONFIG_FOLDER/config.json"
	export QUICKMUSTER_TEST_RECORD="$QM_RECORD"
	# The accessibility bus, started on demand by the test's D-Bus session, keeps its socket under these: private
	# ones, so that tests running side by side do not take each other's.
	if [ -n "${QM_IN_DBUS:-}" ]; then
		dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME \
			XDG_STATE_HOME || qm_fail "could not pass the private profile to the D-Bus session"
	fi
}

# The usual start of a test: scratch folder, X server, profile.
qm_prepare() {
	qm_setup
	qm_start_xvfb
	qm_make_profile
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
	qm_wait_until "$2 '$1' lines in the helper record" qm_record_at_least "$1" "$2"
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

# obs-websocket in the private profile, without a password, on a port that its own listen picks (ServerPort 0): a
# port picked here and handed over would be free only until some other process took it, such as another test's OBS.
# qm_wait_websocket then tells the port (QM_WS_PORT). After qm_make_profile. The client (ws-client.mjs) sits in
# QM_NODE with its node_modules.
qm_enable_websocket() {
	: "${QM_NODE:?}"
	QM_WS_PORT=
	printf '[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=0\nAuthRequired=false\n' \
		>>"$XDG_CONFIG_HOME/obs-studio/global.ini"
}

# Sets QM_WS_PORT once OBS has a listening socket: obs-websocket's, the only one OBS opens. OBS's own socket, not the
# log line, which names the port it was given (0); OBS 29 was also seen writing another line over it in its log file.
qm_websocket_listens() {
	local log port inode ports=()
	log=$(qm_log)
	[[ $log != *"[WebSocketServer::Start] Listen failed"* ]] ||
		qm_fail "obs-websocket could not listen: $(grep -F 'Listen failed' <<<"$log")"
	while read -r port inode; do
		find "/proc/$QM_OBS_PID/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && ports+=($((16#$port)))
	done < <(awk '$4 == "0A" {sub(/.*:/, "", $2); print $2, $10}' /proc/net/tcp /proc/net/tcp6)
	[ ${#ports[@]} -le 1 ] || qm_fail "OBS listens on more than one TCP port: ${ports[*]}"
	[ ${#ports[@]} -eq 1 ] || return 1
	QM_WS_PORT=${ports[0]}
}

qm_wait_websocket() {
	qm_wait_until "obs-websocket server listening" qm_websocket_listens
}

# qm_ws REQUEST [DATA] | --vendor TYPE [DATA] | --events SECONDS [N]: the client against OBS's server.
qm_ws() {
	timeout 60 node "$QM_NODE/ws-client.mjs" "$QM_WS_PORT" "$@"
}

# qm_json EXPRESSION: the JavaScript expression over the JSON on standard input (named data); a string is printed
# as it is, anything else as JSON.
qm_json() {
	node -e 'const data = JSON.parse(require("fs").readFileSync(0, "utf8"));
		const value = eval(process.argv[1]);
		console.log(typeof value === "string" ? value : JSON.stringify(value));' "$1"
}

# The prompt's Skip, and the prompt gone.
qm_skip_prompt() {
	qm_atspi press Quickmuster Skip
	qm_prompt_gone() { ! qm_window_exists '^Quickmuster$'; }
	qm_wait_until "launch prompt closing after Skip" qm_prompt_gone
}

# Tools > Quickmuster; prints the settings window's id once it is up. No window manager places it: it is moved off
# the menu bar, so that a screenshot shows it beside OBS's main window.
qm_open_settings() {
	local settings
	qm_atspi press Tools Quickmuster
	settings=$(qm_wait_window '^Quickmuster Settings$')
	xdotool windowmove --sync "$settings" 560 40 windowraise "$settings"
	sleep 0.5
	echo "$settings"
}

# The settings window's program rows as "name<TAB>state", in the list's order: the rows' own widgets are not on the
# accessibility bus, the list's entries tell their states.
qm_row_states() {
	qm_atspi rows 'Quickmuster Settings' Programs
}

# qm_row_reads NAME STATE: whether the row of that name reads the state.
qm_row_reads() {
	[ "$(qm_row_states | awk -F '\t' -v name="$1" '$1 == name {print $2}')" = "$2" ]
}

qm_visible_windows() {
	qm_windows_titled '' | sort
}

# qm_row_menu NAME Start|Stop: the action from the context menu of the settings window's row of that name, picked
# with the mouse and keys as a user does: Qt's popup menus are not on the accessibility bus. The menu is the window
# that the click brought up; a tool tip that was up goes as the menu comes.
qm_row_menu() {
	local place x y before menu='' steps
	place=$(qm_atspi place 'Quickmuster Settings' Programs "$1")
	read -r x y <<<"$place"
	case $2 in
	Start) steps=(Down Return) ;;
	Stop) steps=(Down Down Return) ;;
	*) qm_fail "the row menu has no '$2'" ;;
	esac
	# --sync waits for the move to arrive, and for ever when the pointer is there already; a second click there so
	# soon would be a double click, which opens the entry's dialog.
	if [ "$(xdotool getmouselocation | cut -d ' ' -f 1-2)" = "x:$x y:$y" ]; then
		sleep 0.5
	else
		xdotool mousemove --sync "$x" "$y"
	fi
	before=$(qm_visible_windows)
	xdotool click 3
	qm_menu_shown() {
		menu=$(comm -13 <(echo "$before") <(qm_visible_windows) | head -n 1)
		[ -n "$menu" ]
	}
	# On a busy machine a right click now and then brings no menu although it lands on the row: once the UI thread
	# has gone back to idling without one, the click is clicked again, a few seconds after the first.
	qm_menu_or_a_while() { qm_menu_shown || [ $SECONDS -ge $((clicked + 3)) ]; }
	local clicked=$SECONDS
	qm_wait_until "the menu of the row '$1'" qm_menu_or_a_while
	if ! qm_menu_shown; then
		qm_wait_idle
		if ! qm_menu_shown; then
			qm_note "the right click on the row '$1' brought no menu: once more"
			xdotool click 3
		fi
	fi
	qm_wait_until "the menu of the row '$1'" qm_menu_shown
	xdotool key "${steps[@]}"
	qm_menu_gone() { ! grep -qxF "$menu" <<<"$(qm_visible_windows)"; }
	qm_wait_until "the menu of the row '$1' closing" qm_menu_gone
}
