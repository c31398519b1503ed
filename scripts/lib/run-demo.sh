# The demo that scripts/run shows without a display (sourced after obs-session.sh): the loadout "Demo" of the
# programs that demo/ builds, on the scratch profile, launched as OBS starts and ended as it ends, and the settings
# window opened from OBS's Tools menu with the keyboard, as a user would.
#
# QM_DEMO_PROGRAMS: the folder of the built demo programs.

qm_demo_names=(demo-chat-bot demo-overlay demo-alerts)

qm_json_string() {
	local text=${1//\\/\\\\}
	printf '"%s"' "${text//\"/\\\"}"
}

# The profile's config.json: the loadout launched at start-up without the prompt, and closed when OBS ends.
qm_demo_config() {
	local folder=$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster path name entries='' separator=''
	path=$(qm_json_string "$QM_DEMO_PROGRAMS")
	for name in "${qm_demo_names[@]}"; do
		entries+="$separator                {\"path\": $path, \"executable\": \"$name\"}"
		separator=$',\n'
	done
	mkdir -p "$folder"
	cat >"$folder/config.json" <<JSON
{
    "enabled": true,
    "askToLaunch": false,
    "autoclose": true,
    "currentLoadout": "Demo",
    "loadouts": [
        {
            "name": "Demo",
            "programs": [
$entries
            ]
        }
    ]
}
JSON
}

# What the demo programs printed: each writes to its output log in the plug-in's folder.
qm_demo_output() {
	cat "$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster/logs/"*.log 2>/dev/null || true
}

# The process id that a demo program gave in its first line.
qm_demo_pid() {
	qm_demo_output | sed -n "s/^$1: running as process \([0-9]*\) until SIGTERM\$/\1/p" | head -n 1
}

qm_demo_running() {
	local name
	for name in "${qm_demo_names[@]}"; do
		[ -n "$(qm_demo_pid "$name")" ] || return 1
	done
}

qm_demo_logged_launches() {
	local name lines
	lines=$(qm_launcher_lines)
	for name in "${qm_demo_names[@]}"; do
		grep -q "^Successfully launched: $name (handle: " <<<"$lines" || return 1
	done
}

# Every demo program launched, logged and running.
qm_demo_wait_launched() {
	qm_wait_until "start of the demo programs" qm_demo_running
	qm_wait_until "log lines of the demo's launch" qm_demo_logged_launches
}

# The process id of the demo program of that name while it runs, not a later process under a reused id.
qm_demo_live_pid() {
	local pid
	pid=$(qm_demo_pid "$1")
	[ -n "$pid" ] && qm_running "$pid" && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$QM_DEMO_PROGRAMS/$1" ] &&
		echo "$pid"
}

qm_demo_ended() {
	local name
	for name in "${qm_demo_names[@]}"; do
		[ -z "$(qm_demo_live_pid "$name")" ] || return 1
	done
}

# At exit: OBS ended by the session's exit step does not unload the module, so what it launched is ended here.
qm_demo_end_left() {
	local name pid
	[ -f "$QM_WORK/obs.out" ] || return 0
	for name in "${qm_demo_names[@]}"; do
		pid=$(qm_demo_live_pid "$name") && kill -TERM "$pid" 2>/dev/null
	done
}

qm_demo_windows() {
	qm_windows_titled '' | sort
}

qm_demo_window_added() {
	[ -n "$(comm -13 <(echo "$1") <(qm_demo_windows))" ]
}

# Tools > Quickmuster: the module's item is the menu's last, since the plug-ins in the user's folder load after
# OBS's own, and Up from the first item goes round to it. No window manager places the window: it is moved beside
# OBS's main window, so that a screenshot shows both. Prints the window's id.
qm_demo_open_settings() {
	local main before settings
	main=$(qm_wait_window '^OBS [0-9]')
	before=$(qm_demo_windows)
	xdotool windowfocus --sync "$main" key alt+t
	qm_wait_until "Tools menu" qm_demo_window_added "$before"
	xdotool key Up Return
	settings=$(qm_wait_window '^Quickmuster Settings$')
	xdotool windowmove --sync "$settings" 560 40 windowraise "$settings"
	sleep 0.5
	echo "$settings"
}
