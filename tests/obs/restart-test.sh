#!/usr/bin/env bash
# An entry kept alive by "restart": "onFailure", through one real obs-websocket client subscribed to the vendor's
# events: its program ends with 1 half a second after each of its first two starts. Each end comes as ProgramExited
# with "restarting": true, GetStatus asked then reads the entry restarting with the restart pending, and a
# ProgramStarted for the restart follows. QuitPrograms ends the third run for good: its end restarts nothing.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare
qm_enable_websocket

token=$$
programs="$QM_WORK/programs"
bot=crashing-bot-$token
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
cat >"$programs/$bot" <<'SCRIPT'
#!/bin/sh
set -- $(cat /proc/$$/stat)
printf 'start %s 0 %s %s %s\n' "${0##*/}" "$$" "$4" "$6" >>"$QUICKMUSTER_TEST_RECORD"
[ "$(grep -c '^start ' "$QUICKMUSTER_TEST_RECORD")" -gt 2 ] && exec sleep 300
sleep 0.5
exit 1
SCRIPT
chmod 0755 "$programs/$bot"
cat >"$QM_CONFIG_FILE" <<JSON
{
    "enabled": false,
    "currentLoadout": "Stream",
    "loadouts": [{"name": "Stream", "programs": [
        {"executable": "$bot", "minimized": false, "path": "$programs", "restart": "onFailure"}
    ]}]
}
JSON

qm_start_obs
qm_wait_started
qm_wait_websocket

# The client's stdin and stdout through named pipes: a coprocess's descriptors go as soon as it ends, before the last
# of its lines are read.
mkfifo "$QM_WORK/to-client" "$QM_WORK/from-client"
timeout 300 node "$QM_NODE/ws-client.mjs" "$QM_WS_PORT" --session <"$QM_WORK/to-client" >"$QM_WORK/from-client" \
	2>"$QM_WORK/session.err" &
client=$!
qm_track "$client"
exec {to_client}>"$QM_WORK/to-client" {from_client}<"$QM_WORK/from-client"
qm_wait_until "the client subscribed" grep -q listening "$QM_WORK/session.err"
transcript=$QM_WORK/transcript
line=

send() {
	echo "$*" >&"$to_client"
}

# The client's next line, kept in the transcript. Its deadline only catches a hang.
next_line() {
	read -r -t "$QM_WAIT_SECONDS" line <&"$from_client" ||
		qm_fail "the client said nothing more within $QM_WAIT_SECONDS s: $(cat "$QM_WORK/session.err")"
	echo "$line" >>"$transcript"
}

answers() {
	grep -c "\"requestType\":\"$1\"" "$transcript" || true
}

# GetStatus as soon as an end is told that waits for a restart; QuitPrograms once the second restart has started.
send LaunchLoadout
starts=0
until [ $starts -eq 3 ]; do
	next_line
	case $line in
	*'"eventType":"ProgramExited"'*'"restarting":true'*) send GetStatus ;;
	*'"eventType":"ProgramStarted"'*) starts=$((starts + 1)) ;;
	esac
done
send QuitPrograms
until [[ $line == *'"eventType":"ProgramExited"'* ]]; do
	next_line
done
send GetStatus
until [ "$(answers GetStatus)" -eq 3 ] && [ "$(answers QuitPrograms)" -eq 1 ]; do
	next_line
done
# A restart after the quit would be the series' third, 4 s after the end: whatever the client hears by a second more.
sleep 5
exec {to_client}>&-
while read -r -t "$QM_WAIT_SECONDS" line <&"$from_client"; do
	echo "$line" >>"$transcript"
done
wait "$client" || qm_fail "the client failed: $(cat "$QM_WORK/session.err")"

# Each line in short, in the order it came; the events and the answers are then read apart. A pending restart k is
# read as "k in its wait" when its seconds left are within the k-th wait, 2^(k-1) s.
shortened=$(qm_json 'data.map(line => {
	const event = line.eventData, answer = line.responseData;
	const pending = p => {
		const within = p.secondsToRestart > 0 && p.secondsToRestart <= 2 ** (p.restart - 1);
		return ` ${p.restart} in ${within ? "its wait" : p.secondsToRestart + " s"}`;
	};
	const program = p => p.status + ("restart" in p ? pending(p) : "") +
		(("restart" in p) !== (p.status === "restarting") ? " (restart fields do not match the status)" : "");
	if (line.eventType === "LaunchOutcome")
		return "";
	if (line.eventType)
		return `${line.eventType} ${event.loadout}/${event.index}/${event.name}` +
			(line.eventType === "ProgramExited" ? ` restarting=${event.restarting}` : "");
	if (line.requestType === "GetStatus")
		return "answer GetStatus " + answer.programs.map(program).join(", ");
	return `answer ${line.requestType} ` + JSON.stringify(answer);
}).filter(text => text).join("\n")' <<<"[$(paste -sd , "$transcript")]")
events=$(grep -v '^answer ' <<<"$shortened" || true)
expected="ProgramStarted Stream/0/$bot
ProgramExited Stream/0/$bot restarting=true
ProgramStarted Stream/0/$bot
ProgramExited Stream/0/$bot restarting=true
ProgramStarted Stream/0/$bot
ProgramExited Stream/0/$bot restarting=false"
[ "$events" = "$expected" ] || qm_fail "the events were:
$events
the client's lines: $(cat "$transcript")"
answers=$(grep '^answer ' <<<"$shortened")
launched='answer LaunchLoadout {"alreadyRunning":0,"disabled":0,"failed":0,"started":1,"waiting":0}'
[ "$(sed -n '1p; 4,$p' <<<"$answers")" = "$launched
answer QuitPrograms {\"closed\":1}
answer GetStatus notRunning" ] || qm_fail "the answers were:
$answers"
# GetStatus asked at each restarting end reads the restart pending, k of the series, within its wait; one answered
# only after that restart had started (a slow round trip) reads running.
for restart in 1 2; do
	got=$(sed -n "$((restart + 1))p" <<<"$answers")
	[ "$got" = "answer GetStatus restarting $restart in its wait" ] || [ "$got" = "answer GetStatus running" ] ||
		qm_fail "GetStatus at end $restart answered: $got"
done
grep -q '^answer GetStatus restarting' <<<"$answers" || qm_fail "GetStatus never read a pending restart: $answers"

[ "$(qm_record_count start)" -eq 3 ] || qm_fail "the program started $(qm_record_count start) times"
restarting=$(qm_log | grep -F "Restarting '$bot' in" || true)
[ "$restarting" = "Restarting '$bot' in 1 s (1 of 5)
Restarting '$bot' in 2 s (2 of 5)" ] || qm_fail "the restarts logged were: $restarting"

qm_stop_obs
qm_note "passed"
