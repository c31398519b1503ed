#!/usr/bin/env bash
# "--quickmuster Stream" in real OBS: three programs (one starts a child that starts a grandchild, one is a script with
# a child of its own), a document, and a program that was running before OBS. With autoclose on (argument "on") SIGINT
# tells every launched process and descendant to end, deepest first, and each is logged once it has ended; with it
# off ("off") they all keep running. Processes the test started itself (the program already running, a stranger of the
# same name as a descendant) are untouched.
source "$(dirname "$0")/obs-lib.sh"
autoclose=${1:?on or off}
qm_prepare

# Names of this run's own: the running check sees every process on the machine, also other tests' programs.
token=$$
programs="$QM_WORK/My Programs"
chat=stream-chat-$token tree=stream-tree-$token bot=stream-bot-$token.sh alerts=stream-alerts-$token
document=notes-$token.txt
mkdir -p "$programs" "$QM_WORK/opener"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$chat"
install -m 0755 "$QM_HELPERS/stream-tree" "$programs/$tree"
install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$alerts"
install -m 0755 "$QM_HELPER_SOURCE/stream-bot.sh" "$programs/$bot"
install -m 0755 "$QM_HELPER_SOURCE/xdg-open" "$QM_WORK/opener/xdg-open"
echo "set list" >"$programs/$document"

# Started by the test, not by the plug-in: both must survive whatever the plug-in closes.
"$programs/$alerts" &
qm_track $!
sleep 300 &
stranger=$!
qm_track "$stranger"
qm_wait_records start 1
alerts_pid=$(qm_pid_of "$alerts" 0)

mkdir -p "$QM_CONFIG_FOLDER"
[ "$autoclose" = on ] && flag=true || flag=false
cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": true,
    "autoclose": $flag,
    "currentLoadout": "",
    "enabled": false,
    "loadouts": [
        {
            "name": "Stream",
            "programs": [
                {"executable": "$chat", "minimized": false, "path": "$programs"},
                {"executable": "$tree", "minimized": false, "path": "$programs"},
                {"executable": "$bot", "minimized": true, "path": "$programs"},
                {"executable": "$document", "minimized": false, "path": "$programs"},
                {"executable": "$alerts", "minimized": false, "path": "$programs"}
            ]
        }
    ]
}
JSON
config_sum=$(sha256sum <"$QM_CONFIG_FILE")

PATH="$QM_WORK/opener:$PATH" qm_start_obs --quickmuster Stream
qm_wait_started
# chat, tree and its two, the bot and its sleep; the one started before OBS makes seven.
qm_wait_records start 7
qm_wait_until "the opener's record" grep -q '^open ' "$QM_RECORD"
# The document's line comes once the opener has exited, after the lines the launch wrote at once.
qm_wait_log "Successfully opened file: $document"

mapfile -t lines < <(qm_launcher_lines)
handle='\(handle: (0x[0-9a-f]+)\)'
patterns=(
	"^Successfully launched: $chat $handle\$"
	"^Successfully launched: $tree $handle\$"
	"^Successfully launched: $bot $handle\$"
	"^Program '$alerts' is already running, skipping launch\$"
	"^Successfully opened file: $document\$"
)
[ ${#lines[@]} -eq ${#patterns[@]} ] || qm_fail "launch lines: $(printf '\n  %s' "${lines[@]}")"
launched=()
for i in "${!patterns[@]}"; do
	[[ ${lines[i]} =~ ${patterns[i]} ]] || qm_fail "line $((i + 1)) is '${lines[i]}', expected /${patterns[i]}/"
	[ -n "${BASH_REMATCH[1]:-}" ] && launched+=("${BASH_REMATCH[1]}")
done
qm_note "launched: ${launched[*]}"

[ "$(grep '^open ' "$QM_RECORD")" = "open $programs|$programs/$document" ] ||
	qm_fail "the opener was asked: $(grep '^open ' "$QM_RECORD")"

declare -A pid
for name in "$chat:0" "$tree:0" "$tree:1" "$tree:2" "$bot:0" "sleep:1"; do
	pid[$name]=$(qm_pid_of "${name%:*}" "${name##*:}")
	[ -n "${pid[$name]}" ] || qm_fail "no record of $name"
	qm_running "${pid[$name]}" || qm_fail "$name is not running after the launch"
done
for name in "$chat:0" "$tree:0" "$bot:0"; do
	[ "$(awk '{print $6}' "/proc/${pid[$name]}/stat")" = "${pid[$name]}" ] ||
		qm_fail "$name does not lead a session of its own"
done

qm_stop_obs

mapfile -t ends < <(qm_launcher_lines | tail -n +$((${#patterns[@]} + 1)))
for name in "${!pid[@]}"; do
	ended() { ! qm_running "${pid[$name]}"; }
	if [ "$autoclose" = on ]; then
		qm_wait_until "end of $name" ended
	else
		qm_running "${pid[$name]}" || qm_fail "$name ended although autoclose is off"
		! qm_term_pending "${pid[$name]}" || qm_fail "$name was sent SIGTERM although autoclose is off"
	fi
done

if [ "$autoclose" = on ]; then
	# One line for each launched process and each descendant, written as each one ended: in the order of ending,
	# which the system decides; the order of the requests, deepest first, shows in the helpers' records below.
	[ ${#ends[@]} -eq 6 ] || qm_fail "termination lines: $(printf '\n  %s' "${ends[@]}")"
	ended_handles=()
	for line in "${ends[@]}"; do
		[[ $line =~ ^Successfully\ terminated\ process\ $handle$ ]] || qm_fail "unexpected line '$line'"
		ended_handles+=("${BASH_REMATCH[1]}")
	done
	[ "$(printf '%s\n' "${ended_handles[@]}" | sort -u | wc -l)" -eq 6 ] ||
		qm_fail "a handle was logged twice: ${ended_handles[*]}"
	for launched_handle in "${launched[@]}"; do
		case " ${ended_handles[*]} " in *" $launched_handle "*) ;; *) qm_fail "no line for launched $launched_handle" ;; esac
	done
	qm_wait_records term 4
	for name in "$chat 0 leaf" "$tree 0 child-first" "$tree 1 child-first" "$tree 2 leaf"; do
		set -- $name
		grep -qxF "term $1 $2 $(qm_pid_of "$1" "$2") $3" "$QM_RECORD" ||
			qm_fail "$1 (level $2) did not end as '$3': $(grep "^term $1 $2 " "$QM_RECORD")"
	done
else
	[ ${#ends[@]} -eq 0 ] || qm_fail "lines after the launch although autoclose is off: ${ends[*]}"
	for name in "$tree:2" "$tree:1" "$tree:0" "$chat:0" "sleep:1" "$bot:0"; do
		kill -TERM "${pid[$name]}"
	done
	for name in "${!pid[@]}"; do
		ended() { ! qm_running "${pid[$name]}"; }
		qm_wait_until "end of $name after the test's own SIGTERM" ended
	done
fi

for kept in "$alerts_pid" "$stranger"; do
	qm_running "$kept" || qm_fail "process $kept, which the plug-in did not start, has ended"
	! qm_term_pending "$kept" || qm_fail "process $kept, which the plug-in did not start, was sent SIGTERM"
done
[ "$(sha256sum <"$QM_CONFIG_FILE")" = "$config_sum" ] || qm_fail "config.json changed"
qm_note "passed"
