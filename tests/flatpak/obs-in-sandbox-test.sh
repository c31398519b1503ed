#!/usr/bin/env bash
# Debian's OBS inside the test sandbox, as OBS's Flatpak runs: the module installed where the Flatpak's per-user
# plug-ins live (~/.var/app/com.obsproject.Studio/config/obs-studio/plugins/), OBS in a pid namespace of its own with
# /.flatpak-info and the session helper on its bus. The module loads and, at `--quickmuster`, starts a loadout's
# program on the host, a file the sandbox does not see; SIGINT ends OBS cleanly, and Autoclose ends the program.
#
# The caller's environment: QM_MODULE (the built quickmuster.so, on OBS's Qt), QM_WORK (a scratch folder of its own).
source "$(dirname "$0")/../../scripts/lib/obs-session.sh"
source "$(dirname "$0")/sandbox-lib.sh"
: "${QM_MODULE:?}"

if why=$(fp_why_no_sandbox); then
	printf '%s: Skipped\n%s\n[  SKIPPED ] flatpak.obs-in-sandbox\n' "$0" "$why"
	exit 0
fi
qm_session
qm_check_qt "$QM_MODULE"
qm_start_xvfb

FP_WORK=$QM_WORK/rig
mkdir -p "$FP_WORK"
fp_start_host
qm_at_exit fp_end_host

# The Flatpak's own folders for the application.
export HOME=$QM_WORK/home
app=$HOME/.var/app/com.obsproject.Studio
export XDG_CONFIG_HOME=$app/config XDG_CACHE_HOME=$app/cache XDG_DATA_HOME=$app/data
mkdir -p "$XDG_CONFIG_HOME/obs-studio" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
printf '[General]\nFirstRun=true\nConfirmOnExit=false\n' >"$XDG_CONFIG_HOME/obs-studio/global.ini"
install -D -m 0644 "$QM_MODULE" "$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/bin/64bit/quickmuster.so"
install -D -m 0644 "$(dirname "$0")/../../data/locale/en-US.ini" \
	"$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/data/locale/en-US.ini"

# The program lives where only the host has it: the sandbox's /tmp is its own.
host_only=$(mktemp -d /tmp/host-only.XXXXXX)
remove_host_only() {
	rm -rf "$host_only"
}
qm_at_exit remove_host_only
# Its own name: a host-bot another run starts meanwhile would count as running, and this one would not start.
bot=host-bot-${host_only##*.}
cp /usr/bin/sleep "$host_only/$bot"
mkdir -p "$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster"
cat >"$XDG_CONFIG_HOME/obs-studio/plugin_config/quickmuster/config.json" <<-JSON
	{"askToLaunch": false, "autoclose": true, "currentLoadout": "Host", "enabled": false,
	 "loadouts": [{"name": "Host", "programs": [{"path": "$host_only", "executable": "$bot", "arguments": "300"}]}]}
JSON

fp_sandbox --bind "$QM_WORK" "$QM_WORK" --setenv HOME "$HOME" --setenv XDG_CONFIG_HOME "$XDG_CONFIG_HOME" \
	--setenv XDG_CACHE_HOME "$XDG_CACHE_HOME" --setenv XDG_DATA_HOME "$XDG_DATA_HOME" --setenv DISPLAY "$DISPLAY" \
	--chdir "$QM_WORK" -- obs --multi --disable-updater --quickmuster Host >"$QM_WORK/obs.out" 2>&1 &
sandbox=$!
qm_started+=("$sandbox")

# The parent of a process, from the fields after stat's last ")" (a name may hold one).
parent_of() {
	local stat
	stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
	stat=${stat##*) }
	echo "$stat" | cut -d ' ' -f 2
}

# OBS itself as the host sees it: the process running obs below the sandbox's bwrap.
obs_in_sandbox() {
	local exe pid up level
	for exe in /proc/[0-9]*/exe; do
		[ "$(readlink "$exe" 2>/dev/null)" = /usr/bin/obs ] || continue
		pid=${exe#/proc/}
		pid=${pid%/exe}
		up=$pid
		for level in 1 2 3; do
			up=$(parent_of "$up") || break
			if [ "$up" = "$sandbox" ]; then
				QM_OBS_PID=$pid
				return 0
			fi
		done
	done
	return 1
}
qm_wait_until "obs inside the sandbox" obs_in_sandbox
qm_wait_started

# Its own pid namespace: the kernel lists the id it has there after the host's.
read -r -a ids < <(awk '/^NSpid:/ {$1 = ""; print}' "/proc/$QM_OBS_PID/status")
[ ${#ids[@]} -eq 2 ] || qm_fail "OBS does not run in a pid namespace of its own (NSpid: ${ids[*]})"
qm_note "OBS is $QM_OBS_PID on the host and ${ids[1]} inside the sandbox"
qm_log_has "    quickmuster.so" || qm_fail "quickmuster.so is not among OBS's loaded modules"
if qm_log | grep -F quickmuster | grep -vxF "    quickmuster.so" | grep -v '^Command Line Arguments: '; then
	qm_fail "OBS logged more about the module than that it loaded"
fi

# The host's process running the program, a child of the session helper.
bot_on_host() {
	local exe pid
	for exe in /proc/[0-9]*/exe; do
		[ "$(readlink "$exe" 2>/dev/null)" = "$host_only/$bot" ] || continue
		pid=${exe#/proc/}
		QM_BOT_PID=${pid%/exe}
		return 0
	done
	return 1
}
qm_wait_until "host-bot running on the host" bot_on_host
[ "$(parent_of "$QM_BOT_PID")" = "$FP_HELPER_PID" ] || qm_fail "host-bot was not started by the session helper"
[ "$(tr '\0' ' ' <"/proc/$QM_BOT_PID/cmdline")" = "$host_only/$bot 300 " ] ||
	qm_fail "host-bot runs with another command line: $(tr '\0' ' ' <"/proc/$QM_BOT_PID/cmdline")"
qm_wait_until "the launch's log line" eval 'qm_launcher_lines | grep -q "^Successfully launched: $bot (handle: "'
qm_note "host-bot runs on the host as $QM_BOT_PID"
qm_wait_window '^OBS [0-9]' >/dev/null
qm_note "OBS's main window inside the sandbox: $(qm_screenshot main-window)"

# As qm_stop_obs, but OBS is not this shell's child: the sandbox ends with it and hands its status on.
qm_wait_idle
kill -INT "$QM_OBS_PID"
deadline=$((SECONDS + QM_WAIT_SECONDS))
while qm_running "$QM_OBS_PID"; do
	[ $SECONDS -lt $deadline ] || qm_fail "OBS did not end within $QM_WAIT_SECONDS s of SIGINT"
	sleep 0.1
done
status=0
wait "$sandbox" || status=$?
QM_OBS_PID=
[ $status -eq 0 ] || qm_fail "OBS exited with $status after SIGINT"
# Autoclose ended it before OBS's unload finished; the helper reaps it.
qm_wait_until "host-bot ended by Autoclose" eval '! qm_running "$QM_BOT_PID"'
qm_launcher_lines | grep -q "^Successfully terminated process (handle: " || qm_fail "no termination line in OBS's log"
qm_log_has "Number of memory leaks: 0" || qm_fail "OBS reports memory leaks: $(qm_log | grep 'memory leaks')"
qm_note "passed"
