#!/usr/bin/env bash
# The two front-end hotkeys in real OBS, driven through obs-websocket: both are in OBS's hotkey list; triggering
# quickmuster.launch launches the current loadout and quickmuster.quit ends what it launched. With a hotkeys.json
# that binds Shift+Ctrl+F9 to quickmuster.launch ("bound") that key launches once, per press, and after a clean exit
# the file still says so; without one ("unbound") the key does nothing and no hotkeys.json appears. config.json is
# never written.
source "$(dirname "$0")/obs-lib.sh"
case=${1:?bound or unbound}
[[ $case == bound || $case == unbound ]] || qm_fail "unknown case '$case'"
qm_prepare
qm_enable_websocket

token=$$
programs="$QM_WORK/programs"
chat=hotkey-chat-$token tree=hotkey-tree-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
install -m 0755 "$QM_HELPERS/stream-tree" "$programs/$tree"
# Not enabled, so start-up launches nothing; autoclose off, so only the quit hotkey ends anything.
cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": false,
    "autoclose": false,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [
        {"name": "Other", "programs": [{"executable": "not-this-$token", "minimized": false, "path": "$programs"}]},
        {
            "name": "Stream",
            "programs": [
                {"executable": "$chat", "minimized": false, "path": "$programs"},
                {"executable": "$tree", "minimized": false, "path": "$programs"}
            ]
        }
    ]
}
JSON
config_state() {
	stat -c '%i %y %s' "$QM_CONFIG_FILE"
	sha256sum <"$QM_CONFIG_FILE"
}
config_before=$(config_state)

bindings="$QM_CONFIG_FOLDER/hotkeys.json"
# As obs_hotkey_save writes a binding: the key's name and each modifier that is held.
[ "$case" = bound ] && printf '{"quickmuster.launch": [{"key": "OBS_KEY_F9", "shift": true, "control": true}]}\n' \
	>"$bindings"
# A file's meaning: per hotkey name that has bindings, its sorted keys with the modifiers each needs.
bindings_meaning() {
	qm_json 'Object.entries(data).map(([name, list]) => [name, list.map(b =>
		[b.key, ...["shift", "control", "alt", "command"].filter(m => b[m] === true)].join("+")).sort()])
		.filter(([, keys]) => keys.length > 0).sort()' <"$1"
}

qm_start_obs
qm_wait_started
qm_wait_websocket

hotkeys=$(qm_ws GetHotkeyList) || qm_fail "GetHotkeyList failed"
ours=$(qm_json 'data.hotkeys.filter(name => name.startsWith("quickmuster.")).sort().join("\n")' <<<"$hotkeys")
[ "$ours" = $'quickmuster.launch\nquickmuster.quit' ] ||
	qm_fail "OBS's hotkey list holds these of Quickmuster: '$ours'"
[ -z "$(qm_launcher_lines)" ] && [ ! -e "$QM_RECORD" ] || qm_fail "something was launched at start-up"

trigger() {
	qm_ws TriggerHotkeyByName "{\"hotkeyName\": \"$1\"}" >/dev/null || qm_fail "TriggerHotkeyByName $1 failed"
}
# Each key sequence is released, pressed and released again, as obs-websocket injects it.
press() {
	qm_ws TriggerHotkeyByKeySequence "{\"keyId\": \"OBS_KEY_F9\", \"keyModifiers\": $1}" >/dev/null ||
		qm_fail "TriggerHotkeyByKeySequence F9 $1 failed"
}

# One round: the loadout launched (the chat helper, and the tree with its child and grandchild) and quit again.
# Launch and quit are each queued to OBS's UI thread in turn, so every line a stray trigger caused is in the log
# before the quit's.
round=0
terminations_at_least() {
	[ "$(qm_launcher_lines | grep -c '^Successfully terminated process ')" -ge "$1" ]
}
launched_round() {
	qm_wait_records start $((4 * round))
	rounds_pids=$(qm_recorded_pids)
}
quit_round() {
	trigger quickmuster.quit
	local pid
	for pid in $rounds_pids; do
		gone() { ! qm_running "$pid"; }
		qm_wait_until "end of helper $pid after quickmuster.quit" gone
	done
	qm_wait_until "four terminations in round $round" terminations_at_least $((4 * round))
}

round=1
trigger quickmuster.launch
launched_round
quit_round

round=2
# Shift+F9 alone is not the binding; Shift+Ctrl+F9 is one press and one release of it.
press '{"shift": true}'
press '{"shift": true, "control": true}'
[ "$case" = unbound ] && trigger quickmuster.launch
launched_round
quit_round

mapfile -t lines < <(qm_launcher_lines)
handle='\(handle: (0x[0-9a-f]+)\)'
patterns=()
for round in 1 2; do
	patterns+=("^Successfully launched: $chat $handle\$" "^Successfully launched: $tree $handle\$")
	patterns+=("^Successfully terminated process $handle\$" "^Successfully terminated process $handle\$")
	patterns+=("^Successfully terminated process $handle\$" "^Successfully terminated process $handle\$")
done
[ ${#lines[@]} -eq ${#patterns[@]} ] || qm_fail "launcher lines: $(printf '\n  %s' "${lines[@]}")"
handles=()
for i in "${!patterns[@]}"; do
	[[ ${lines[i]} =~ ${patterns[i]} ]] || qm_fail "line $((i + 1)) is '${lines[i]}', expected /${patterns[i]}/"
	handles+=("${BASH_REMATCH[1]}")
done
# Per round the quit ends both handles the launch logged; the tree's descendants end through handles of their own.
# The lines come in the order the processes really ended, which a busy machine may shuffle.
for start in 0 6; do
	ended=" ${handles[*]:start+2:4} "
	[[ $ended == *" ${handles[start]} "* && $ended == *" ${handles[start + 1]} "* ]] ||
		qm_fail "terminations do not end the launched handles: ${handles[*]:start:6}"
done
[ "$(qm_record_count term)" -eq 8 ] || qm_fail "$(qm_record_count term) helpers recorded SIGTERM, expected 8"

qm_stop_obs
[ "$(qm_launcher_lines | wc -l)" -eq ${#patterns[@]} ] || qm_fail "launcher lines after the exit: $(qm_launcher_lines)"
[ "$(config_state)" = "$config_before" ] || qm_fail "config.json was written"
if [ "$case" = bound ]; then
	[ -f "$bindings" ] || qm_fail "hotkeys.json is gone after the exit"
	meaning=$(bindings_meaning "$bindings")
	qm_note "hotkeys.json after the exit: $(tr -d '\n\t ' <"$bindings")"
	[ "$meaning" = '[["quickmuster.launch",["OBS_KEY_F9+shift+control"]]]' ] ||
		qm_fail "hotkeys.json now means $meaning"
else
	[ ! -e "$bindings" ] || qm_fail "hotkeys.json was written without any binding: $(cat "$bindings")"
fi
qm_note "passed"
