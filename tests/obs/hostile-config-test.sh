#!/usr/bin/env bash
# One hostile config.json in real OBS (the case is the argument; hostile-config.py writes it): OBS starts, stays up
# and exits cleanly; what parses is used as it reads, byte for byte; what does not parse leaves no loadouts and is
# kept as config.json.bak; config.json itself is never changed.
source "$(dirname "$0")/obs-lib.sh"
case=${1:?case}
qm_prepare

token=$$
folder="$QM_WORK/programs"
executable=stream-chat-$token
loadout=Stream
case $case in
garbage | deep | invalid-utf8 | nul-outside) expect=unreadable ;;
nul-escaped | nul-raw) expect=missing ;;
huge | many) expect=launched ;;
quotes)
	expect=launched
	loadout="Say \"hi\" \\ 'there'"
	folder="$QM_WORK/a \"b\" 'c'"
	executable="it's \"quoted\" bot-$token"
	;;
control)
	expect=launched
	loadout=$'Tab\tNew\nLine\x01\x1f'
	executable=$'bell\x07chat\x1b-'$token
	# One event is one line: the log shows the control characters as escapes.
	shown='bell\x07chat\x1B-'$token
	;;
*) qm_fail "unknown case '$case'" ;;
esac
shown=${shown:-$executable}
mkdir -p "$folder" "$QM_CONFIG_FOLDER"
install -m 0755 "$QM_HELPERS/stream-chat" "$folder/$executable"
timeout 60 /usr/bin/python3 "$QM_SOURCE/hostile-config.py" "$case" "$QM_CONFIG_FILE" "$loadout" "$folder" "$executable"
config_sum=$(sha256sum <"$QM_CONFIG_FILE")
qm_note "config.json: $(stat -c %s "$QM_CONFIG_FILE") bytes"

# OBS folds runs of similar log lines unless told not to, and "many" logs 9,999 of them.
qm_start_obs --unfiltered_log --quickmuster "$loadout"
if [ $expect = launched ]; then
	qm_wait_started
else
	box=$(qm_wait_window '^Quickmuster$')
	qm_note "box: $(qm_screenshot box)"
	qm_answer "$box"
	qm_wait_started
fi
qm_wait_idle
qm_running "$QM_OBS_PID" || qm_fail "OBS did not stay up"

bak="$QM_CONFIG_FILE.bak"
warning="Configuration file '$QM_CONFIG_FILE' could not be read; kept a copy as '$bak'"
if [ $expect = unreadable ]; then
	qm_log_has "$warning" || qm_fail "no warning that the file was kept"
	cmp -s "$QM_CONFIG_FILE" "$bak" || qm_fail "config.json.bak is not a byte-identical copy"
else
	[ ! -e "$bak" ] || qm_fail "config.json.bak was written for a file that is a JSON object"
	! qm_log | grep -F "Configuration file '" >/dev/null || qm_fail "a warning about a file that is a JSON object"
fi

if [ $expect = launched ]; then
	[ $case = many ] && want=9999 || want=0
	launcher_lines_at_least() { [ "$(qm_launcher_lines | wc -l)" -ge "$1" ]; }
	qm_wait_until "$((1 + want)) launcher lines" launcher_lines_at_least $((1 + want))
	mapfile -t lines < <(qm_launcher_lines)
	handle='\(handle: (0x[0-9a-f]+)\)'
	pattern="^Successfully launched: $(printf '%s' "$shown" | sed 's/[][\.*^$()+?{}|]/\\&/g') $handle\$"
	[[ ${lines[0]:-} =~ $pattern ]] || qm_fail "first launcher line is '${lines[0]:-}'"
	launched=${BASH_REMATCH[1]}
	skipped=$(printf '%s\n' "${lines[@]}" | grep -cxF "Program '$shown' is already running, skipping launch" || true)
	[ "$skipped" -eq $want ] || qm_fail "$skipped entries skipped as running, expected $want"
	[ ${#lines[@]} -eq $((1 + want)) ] || qm_fail "${#lines[@]} launcher lines, expected $((1 + want))"
	qm_wait_records start 1
	helper=$(awk '$1 == "start" {print $(NF - 2)}' "$QM_RECORD")
	qm_running "$helper" || qm_fail "the launched program is not running"
else
	mapfile -t lines < <(qm_launcher_lines)
	[ ${#lines[@]} -eq 0 ] || qm_fail "launcher lines for a loadout that was not read: ${lines[*]}"
fi

qm_stop_obs
if [ $expect = launched ]; then
	[ "$(qm_launcher_lines | tail -n 1)" = "Successfully terminated process (handle: $launched)" ] ||
		qm_fail "the launched program was not closed: $(qm_launcher_lines | tail -n 1)"
	ended() { ! qm_running "$helper"; }
	qm_wait_until "end of the launched program" ended
fi
[ "$(sha256sum <"$QM_CONFIG_FILE")" = "$config_sum" ] || qm_fail "config.json changed"
# The big ones are made afresh each run and are not worth keeping.
find "$QM_CONFIG_FOLDER" -size +1M -delete
qm_note "passed"
