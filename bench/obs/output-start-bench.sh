#!/usr/bin/env bash
# output-start-bench.sh MODULE SLEEPER NODE_FOLDER OUT.json PAIRS PROGRAMS: OBS's recording start with a launch trigger
# against the same start without one, in real OBS under Xvfb, measured through obs-websocket.
#
# Two OBS instances run side by side on one X server, with the same profile (a small canvas and software x264, so that
# recording is cheap without a GPU), each with the module and obs-websocket: one whose loadout of PROGRAMS sleepers
# has "launchOn": ["recording"] and "quitOnStop", one whose loadout of the same kind has no trigger. The client
# beside its node_modules in NODE_FOLDER (record-start-timing.mjs) takes them in turns. QM_WORK: the scratch folder.
set -euo pipefail
source "$(dirname "$0")/../../scripts/lib/obs-session.sh"

module=${1:?the built quickmuster.so} sleeper=${2:?the built sleeper} node_folder=${3:?the client folder}
out=${4:?the JSON file to write} pairs=${5:?the number of pairs} programs=${6:?the number of programs}

root=$QM_WORK
declare -A works configs obs_pids ports

# The scratch folder of each instance, the one the session helpers act on.
use_instance() {
	QM_WORK=${works[$1]}
	XDG_CONFIG_HOME=${configs[$1]}
	QM_OBS_PID=${obs_pids[$1]:-}
}

# What the triggered launches left running, found by the file it runs.
end_leftovers() {
	local exe target
	for exe in /proc/[0-9]*/exe; do
		target=$(readlink "$exe" 2>/dev/null) || continue
		[[ $target == "$root"/*/programs/* ]] || continue
		exe=${exe#/proc/}
		kill -KILL "${exe%/exe}" 2>/dev/null || true
	done
}

free_port() {
	node -e 'const server = require("net").createServer().listen(0, "127.0.0.1", () => {
		console.log(server.address().port);
		server.close();
	});'
}

# make_instance NAME LAUNCH_ON: a private profile with the module, obs-websocket, the small canvas and a loadout of
# the sleepers, copied under names of the instance's own.
make_instance() {
	local name=$1 launch_on=$2 entries="" i program
	works[$name]=$root/$name
	QM_WORK=${works[$name]}
	mkdir -p "$QM_WORK/programs"
	qm_make_bare_profile
	configs[$name]=$XDG_CONFIG_HOME
	ports[$name]=$(free_port)
	local obs_config=$XDG_CONFIG_HOME/obs-studio
	install -D -m 0644 "$module" "$obs_config/plugins/quickmuster/bin/64bit/quickmuster.so"
	printf '[Basic]\nProfile=Bench\nProfileDir=Bench\nSceneCollection=Bench\nSceneCollectionFile=Bench\n' \
		>>"$obs_config/global.ini"
	printf '[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=%s\nAuthRequired=false\n' \
		"${ports[$name]}" >>"$obs_config/global.ini"
	mkdir -p "$obs_config/basic/profiles/Bench" "$HOME/Videos"
	cat >"$obs_config/basic/profiles/Bench/basic.ini" <<INI
[General]
Name=Bench

[Video]
BaseCX=320
BaseCY=180
OutputCX=320
OutputCY=180
FPSType=0
FPSCommon=30

[Output]
Mode=Simple

[SimpleOutput]
FilePath=$HOME/Videos
RecFormat=mkv
RecQuality=Stream
StreamEncoder=x264
RecEncoder=x264
Preset=ultrafast
VBitrate=300
INI
	for ((i = 1; i <= programs; i++)); do
		program=qmb-$name-$i
		install -m 0755 "$sleeper" "$QM_WORK/programs/$program"
		entries+="${entries:+,}{\"executable\": \"$program\", \"minimized\": false, \"path\": \"$QM_WORK/programs\"}"
	done
	mkdir -p "$obs_config/plugin_config/quickmuster"
	cat >"$obs_config/plugin_config/quickmuster/config.json" <<JSON
{
    "enabled": false,
    "askToLaunch": false,
    "autoclose": true,
    "currentLoadout": "Recording",
    "loadouts": [{"name": "Recording", $launch_on "programs": [$entries]}]
}
JSON
}

# start_instance NAME LAUNCH_ON: the instance made and its OBS started, with the environment of its profile.
start_instance() {
	make_instance "$@"
	qm_start_obs
	obs_pids[$1]=$QM_OBS_PID
}

listens() {
	qm_log | grep -F "[WebSocketServer::Start] Server started successfully on port ${ports[$1]}." >/dev/null
}

# OBS up and its websocket server listening.
wait_instance() {
	use_instance "$1"
	qm_wait_started
	qm_wait_until "obs-websocket server of the instance $1" listens "$1"
}

qm_session
qm_at_exit end_leftovers
qm_check_qt "$module"
qm_start_xvfb
start_instance with '"launchOn": ["recording"], "quitOnStop": true,'
start_instance without ''
wait_instance with
wait_instance without

timeout 600 node "$node_folder/record-start-timing.mjs" "$pairs" "$programs" "${ports[with]}" "${ports[without]}" \
	"$out" || qm_fail "the timing client failed"

for name in without with; do
	use_instance "$name"
	qm_stop_obs
done
use_instance without
qm_log | grep -E '^Successfully launched: ' >/dev/null && qm_fail "the instance without a trigger launched programs"
use_instance with
launched=$(qm_log | grep -cE '^Successfully launched: ') || true
[ "$launched" -eq $(((pairs + 1) * programs)) ] ||
	qm_fail "the trigger launched $launched programs, not $(((pairs + 1) * programs))"
qm_note "done"
