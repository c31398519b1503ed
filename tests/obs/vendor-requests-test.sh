#!/usr/bin/env bash
# The vendor "quickmuster" through a real obs-websocket client: LaunchLoadout answers what the launch did, for the
# current loadout and a named one, an unknown loadout is named and nothing starts, QuitPrograms says how many programs
# it told to end, and LaunchOutcome tells each launch's new outcome when Quit drops its waiting start; malformed request
# data, a fuzzed set of wrong types and huge strings, gets an error and starts nothing.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare
qm_enable_websocket

token=$$
programs="$QM_WORK/programs"
chat=vendor-chat-$token other=vendor-other-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$other"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "currentLoadout": "Stream",
    "loadouts": [
        {"name": "Stream", "programs": [
            {"executable": "$chat", "minimized": false, "path": "$programs"},
            {"executable": "later-$token", "path": "$programs", "delay": 600},
            {"executable": "off-$token", "path": "$programs", "enabled": false}
        ]},
        {"name": "Other", "programs": [{"executable": "$other", "minimized": false, "path": "$programs"}]}
    ]
}
JSON

qm_start_obs
qm_wait_started
qm_wait_websocket

expect_answer() {
	local got
	got=$(qm_ws --vendor "$@") || qm_fail "the request $* failed"
	echo "$got"
}
huge=$(head -c 1025 /dev/zero | tr '\0' x)
for data in '{"loadoutName": 5}' '{"loadoutName": true}' '{"loadoutName": 1.5}' \
	'{"loadoutName": ["Stream"]}' '{"loadoutName": {"name": "Stream"}}' "{\"loadoutName\": \"$huge\"}" \
	"{\"deep\": [{\"x\": \"$huge\"}]}" "{\"$huge\": 1}" '{"loadoutName": "../../bin/sh"}'; do
	got=$(expect_answer LaunchLoadout "$data")
	qm_json 'Object.keys(data).join() === "error" ? "ok" : JSON.stringify(data)' <<<"$got" | grep -qx ok ||
		qm_fail "malformed data ${data:0:60} was answered with $got"
done
# Each answer comes after the launch it asked for: a start would be logged by now.
[ "$(qm_launcher_lines | grep -c '^Successfully launched: ')" -eq 0 ] && [ "$(qm_record_count start)" -eq 0 ] ||
	qm_fail "malformed requests started programs: $(qm_launcher_lines)"

got=$(expect_answer LaunchLoadout '{"loadoutName": "Nope"}')
[ "$got" = '{"error":"Loadout '"'"'Nope'"'"' not found"}' ] || qm_fail "an unknown loadout was answered with $got"

got=$(expect_answer LaunchLoadout)
[ "$(qm_json 'JSON.stringify(data)' <<<"$got")" = '{"alreadyRunning":0,"disabled":1,"failed":0,"started":1,"waiting":1}' ] ||
	qm_fail "LaunchLoadout of the current loadout answered $got"
qm_wait_records start 1
got=$(expect_answer LaunchLoadout '{"loadoutName": "Other"}')
[ "$(qm_json 'data.started' <<<"$got")" = 1 ] || qm_fail "LaunchLoadout of Other answered $got"
qm_wait_records start 2
got=$(expect_answer LaunchLoadout '{"loadoutName": ""}')
[ "$(qm_json 'data.alreadyRunning' <<<"$got")" = 1 ] || qm_fail "launching again answered $got"

got=$(expect_answer GetStatus)
[ "$(qm_json 'data.programs.map(p => p.index + ":" + p.name + ":" + p.status).join(" ")' <<<"$got")" = \
	"0:$chat:running 1:later-$token:waiting 2:off-$token:disabled" ] || qm_fail "GetStatus answered $got"
[ "$(qm_json 'data.programs[0].processId' <<<"$got")" = "$(qm_pid_of "$chat" 0)" ] ||
	qm_fail "GetStatus names another process: $got"
got=$(expect_answer GetLoadouts)
[ "$(qm_json 'data.currentLoadout + "|" + data.loadouts.map(l => l.name + ":" + l.programs.map(p => p.status).join(",")).join(" ")' <<<"$got")" = \
	"Stream|Stream:running,waiting,disabled Other:running" ] || qm_fail "GetLoadouts answered $got"

# Both programs' exits, and the outcomes of the two launches of Stream once Quit dropped their waiting start.
qm_ws --events 10 4 >"$QM_WORK/events" 2>"$QM_WORK/listening" &
listener=$!
qm_wait_until "the event listener" grep -q listening "$QM_WORK/listening"
got=$(expect_answer QuitPrograms)
[ "$(qm_json 'data.closed' <<<"$got")" = 2 ] || qm_fail "QuitPrograms answered $got"
ended() { ! qm_running "$(qm_pid_of "$chat" 0)" && ! qm_running "$(qm_pid_of "$other" 0)"; }
qm_wait_until "both programs ending" ended
[ "$(qm_launcher_lines | grep -c '^Successfully launched: ')" -eq 2 ] && [ "$(qm_record_count start)" -eq 2 ] ||
	qm_fail "the delayed or the switched-off entry started: $(qm_launcher_lines)"
wait "$listener" || qm_fail "the event listener failed"
events=$(while read -r line; do qm_json 'data.eventType === "LaunchOutcome" ? "LaunchOutcome:" + ["loadout", "launchId", "started", "alreadyRunning", "failed", "waiting", "disabled"].map(k => data.eventData[k]).join(",") : data.eventType + ":" + data.eventData.loadout + ":" + data.eventData.name' <<<"$line"; done <"$QM_WORK/events" | sort | paste -sd ' ')
[ "$events" = "LaunchOutcome:Stream,1,1,0,0,0,1 LaunchOutcome:Stream,3,0,1,0,0,1 ProgramExited:Other:$other ProgramExited:Stream:$chat" ] ||
	qm_fail "the events were: $(cat "$QM_WORK/events")"

qm_stop_obs
qm_note "passed"
