#!/usr/bin/env bash
# Names from outside, through real obs-websocket clients and a hostile config.json: a loadoutName holding a control
# character is refused and launches nothing; one that is not UTF-8 (sent through MessagePack) is named with U+FFFD
# in the answer and the log; without a name and with no current loadout the answer says so; and a path holding a
# line break, logged when its program fails, stays on one line, so no log line is forged.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare
qm_enable_websocket

token=$$
programs="$QM_WORK/programs"
chat=names-chat-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
forged='Successfully launched: forged (handle: 0x1)'
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "currentLoadout": "",
    "loadouts": [
        {"name": "Default", "programs": [{"executable": "$chat", "minimized": false, "path": "$programs"}]},
        {"name": "Broken", "programs": [{"executable": "nothing", "minimized": false,
                                         "path": "$QM_WORK/missing\\n$forged"}]}
    ]
}
JSON

qm_start_obs
qm_wait_started
qm_wait_websocket

refused='{"error":"loadoutName must not contain control characters"}'
for name in "Default\\n$forged" 'Default\t' '\u001b[2JDefault' 'Def\u007fault' '\u0001'; do
	got=$(qm_ws --vendor LaunchLoadout "{\"loadoutName\": \"$name\"}") || qm_fail "the request for '$name' failed"
	[ "$got" = "$refused" ] || qm_fail "LaunchLoadout of '$name' was answered with $got"
done
got=$(qm_ws --vendor GetStatus '{"note": "a\nb"}') || qm_fail "GetStatus failed"
[ "$got" = '{"error":"note must not contain control characters"}' ] || qm_fail "GetStatus answered $got"

got=$(timeout 60 node "$QM_NODE/msgpack-request.mjs" "$QM_WS_PORT" LaunchLoadout '{"loadoutName": "Def\ud800ault"}') ||
	qm_fail "the MessagePack request failed"
replaced=$'Def\uFFFD\uFFFD\uFFFDault'
[ "$(qm_json 'data.error' <<<"$got")" = "Loadout '$replaced' not found" ] ||
	qm_fail "a name that is not UTF-8 was answered with $got"
qm_wait_log "Loadout '$replaced' not found"

got=$(qm_ws --vendor LaunchLoadout) || qm_fail "LaunchLoadout without data failed"
[ "$got" = '{"error":"No current loadout"}' ] || qm_fail "without a current loadout LaunchLoadout answered $got"
[ "$(qm_record_count start)" -eq 0 ] || qm_fail "a refused request launched something"

got=$(qm_ws --vendor LaunchLoadout '{"loadoutName": "Broken"}') || qm_fail "LaunchLoadout of Broken failed"
[ "$(qm_json 'data.failed' <<<"$got")" = 1 ] || qm_fail "LaunchLoadout of Broken answered $got"
qm_wait_log "Failed to launch program: $QM_WORK/missing\\n$forged/nothing"
! qm_log_has "$forged" || qm_fail "a path forged the log line '$forged'"
[ "$(qm_log | grep -c "$forged")" -eq 1 ] || qm_fail "the forged text is not on one line: $(qm_log | grep -F forged)"

got=$(qm_ws --vendor LaunchLoadout '{"loadoutName": "Default"}') || qm_fail "LaunchLoadout of Default failed"
[ "$(qm_json 'data.started' <<<"$got")" = 1 ] || qm_fail "a plain name was answered with $got"
qm_wait_records start 1

qm_stop_obs
qm_note "passed"
