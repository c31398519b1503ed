#!/usr/bin/env bash
# The settings window's rows in real OBS. Start from a row's menu starts that entry's program alone and the row reads
# "Running" soon after; Stop ends it alone and the row reads "Not running" again. Then one row in each state the
# window knows, each read through the list's entries, and a screenshot of them all: a long state is elided.
source "$(dirname "$0")/obs-lib.sh"
qm_accessibility "$@"
qm_prepare

token=$$
programs="$QM_WORK/Stream Tools"
late=late-$token off=off-$token chat=chat-$token theirs=stream-overlay-server-$token stubborn=stubborn-$token.sh
notes=notes-$token.txt broken=broken-$token.sh gone=gone-$token idle=idle-$token
mkdir -p "$programs" "$QM_WORK/opener"
for name in "$late" "$off" "$chat" "$theirs" "$idle"; do
	install -m 0755 "$QM_HELPERS/stream-chat" "$programs/$name"
done
install -m 0755 "$QM_HELPER_SOURCE/xdg-open" "$QM_WORK/opener/xdg-open"
echo "set list" >"$programs/$notes"
printf '#!/bin/sh\nexit 3\n' >"$programs/$broken"
# Records itself as the helpers do and ignores SIGTERM, so that it is being ended for the whole grace period.
cat >"$programs/$stubborn" <<'SH'
#!/bin/sh
trap '' TERM
set -- "$0" $(cat /proc/$$/stat)
printf 'start %s 0 %s %s %s\n' "${1##*/}" "$$" "$5" "$7" >>"$QUICKMUSTER_TEST_RECORD"
while :; do sleep 1; done
SH
chmod 0755 "$programs/$broken" "$programs/$stubborn"

mkdir -p "$QM_CONFIG_FOLDER"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "askToLaunch": false,
    "autoclose": true,
    "currentLoadout": "Stream",
    "enabled": false,
    "loadouts": [
        {
            "name": "Stream",
            "programs": [
                {"path": "$programs", "executable": "$late", "delay": 60},
                {"path": "$programs", "executable": "$off", "enabled": false},
                {"path": "$programs", "executable": "$chat"},
                {"path": "$programs", "executable": "$theirs"},
                {"path": "$programs", "executable": "$stubborn"},
                {"path": "$programs", "executable": "$notes"},
                {"path": "$programs", "executable": "$broken"},
                {"path": "$programs", "executable": "$gone"},
                {"path": "$programs", "executable": "$idle"}
            ]
        }
    ]
}
JSON

# Started by the test: a program of an entry's name that Quickmuster did not start.
"$programs/$theirs" &
qm_track $!
qm_wait_records start 1

PATH="$QM_WORK/opener:$PATH" qm_start_obs
qm_wait_started
settings=$(qm_open_settings)
# Tall enough for every row beside the summary line, as wide as it opens.
xdotool windowsize --sync "$settings" 400 760
qm_wait_until "the row of $chat reading 'Not running'" qm_row_reads "$chat" 'Not running'

qm_row_menu "$chat" Start
qm_wait_until "the row of $chat reading 'Running'" qm_row_reads "$chat" Running
qm_wait_records start 2
started=$(awk '$1 == "start" {print $2}' "$QM_RECORD" | paste -sd ' ')
[ "$started" = "$theirs $chat" ] || qm_fail "Start on one row started: $started"
chat_pid=$(qm_pid_of "$chat" 0)
qm_running "$chat_pid" || qm_fail "$chat is not running"

qm_row_menu "$chat" Stop
qm_wait_until "the row of $chat reading 'Not running' again" qm_row_reads "$chat" 'Not running'
chat_ended() { ! qm_running "$chat_pid"; }
qm_wait_until "the end of $chat after Stop" chat_ended
# The helpers keep SIGTERM blocked: one sent to the other program along with this one's would still be pending.
! qm_term_pending "$(qm_pid_of "$theirs" 0)" && [ "$(qm_record_count term)" -eq 1 ] ||
	qm_fail "Stop ended more than $chat: $(grep '^term ' "$QM_RECORD")"
[ "$(qm_record_count start)" -eq 2 ] || qm_fail "Stop started something: $(grep '^start ' "$QM_RECORD")"

# Every state at once: what is started is started row by row, so that the rest stays as it is.
for name in "$late" "$chat" "$stubborn" "$notes" "$broken"; do
	qm_row_menu "$name" Start
done
qm_wait_until "the opener opening $notes" grep -q "^open .*$notes\$" "$QM_RECORD"
qm_wait_until "the row of $broken reading its failure" qm_row_reads "$broken" 'Failed: exited at once with code 3'
qm_wait_records start 4
# The stubborn one is being ended only for its two seconds' grace: one look at the rows and the screenshot then. A
# slow machine that misses that window starts it again and tries once more.
for attempt in 1 2 3; do
	if [ "$attempt" -gt 1 ]; then
		qm_wait_until "the row of $stubborn reading 'Not running' once it was forced to end" \
			qm_row_reads "$stubborn" 'Not running'
		qm_row_menu "$stubborn" Start
		qm_wait_records start $((3 + attempt))
	fi
	stubborn_pid=$(qm_pid_of "$stubborn" 0 | tail -1)
	qm_row_menu "$stubborn" Stop
	# The rows first: once they read it being ended and it still runs after the screenshot, the picture shows it so.
	states=$(qm_row_states)
	screenshot=$(qm_screenshot settings-states)
	qm_running "$stubborn_pid" && [ "$(awk -F '\t' -v name="$stubborn" '$1 == name {print $2}' <<<"$states")" = Stopping ] &&
		break
	[ "$attempt" -lt 3 ] || qm_fail "the stubborn program was never read as being ended; the rows read: $(paste -sd '|' <<<"$states")"
done
qm_note "settings window in every state: $screenshot"
expected=$(
	cat <<ROWS
$late	Waiting (starts in N s)
$off	Disabled
$chat	Running
$theirs	Running, not started by Quickmuster
$stubborn	Stopping
$notes	Opened
$broken	Failed: exited at once with code 3
$gone	File missing
$idle	Not running
ROWS
)
[ "$(sed -E 's/\t(Waiting \(starts in )[0-9]+ s\)$/\t\1N s)/' <<<"$states")" = "$expected" ] ||
	qm_fail "the rows read: $(paste -sd '|' <<<"$states")"

qm_wait_until "the row of $stubborn reading 'Not running' once it was forced to end" \
	qm_row_reads "$stubborn" 'Not running'
qm_stop_obs
qm_note "passed"
