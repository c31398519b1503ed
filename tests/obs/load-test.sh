#!/usr/bin/env bash
# A loadout of 200 programs launched and closed in real OBS: each is started once, the log names every launch in
# launch order and every termination once, and after SIGINT (autoclose on) none of them runs.
source "$(dirname "$0")/obs-lib.sh"
qm_prepare

count=200
token=$$
programs="$QM_WORK/programs"
mkdir -p "$programs" "$QM_CONFIG_FOLDER"
names=()
entries=()
for i in $(seq -f '%03g' 1 $count); do
	name=load-$token-$i
	names+=("$name")
	cp "$QM_HELPERS/stream-chat" "$programs/$name"
	entries+=("{\"executable\": \"$name\", \"minimized\": false, \"path\": \"$programs\"}")
done
{
	printf '{\n    "askToLaunch": true,\n    "autoclose": true,\n    "currentLoadout": "",\n    "enabled": false,\n'
	printf '    "loadouts": [{"name": "Load", "programs": [\n        %s' "${entries[0]}"
	printf ',\n        %s' "${entries[@]:1}"
	printf '\n    ]}]\n}\n'
} >"$QM_CONFIG_FILE"

# OBS folds runs of similar log lines unless told not to.
qm_start_obs --unfiltered_log --quickmuster Load
qm_wait_started
qm_wait_records start $count
launcher_lines_at_least() { [ "$(qm_launcher_lines | wc -l)" -ge "$1" ]; }
qm_wait_until "$count launcher lines" launcher_lines_at_least $count

handle='\(handle: (0x[0-9a-f]+)\)'
mapfile -t lines < <(qm_launcher_lines)
[ ${#lines[@]} -eq $count ] || qm_fail "${#lines[@]} launcher lines, expected $count"
launched=()
for i in "${!names[@]}"; do
	[[ ${lines[i]} =~ ^Successfully\ launched:\ ${names[i]}\ $handle$ ]] ||
		qm_fail "line $((i + 1)) is '${lines[i]}', expected the launch of ${names[i]}"
	launched+=("${BASH_REMATCH[1]}")
done
[ "$(printf '%s\n' "${launched[@]}" | sort -u | wc -l)" -eq $count ] || qm_fail "handles repeat"

[ "$(qm_record_count start)" -eq $count ] || qm_fail "$(qm_record_count start) starts recorded, expected $count"
duplicates=$(awk '$1 == "start" {print $2}' "$QM_RECORD" | sort | uniq -d)
[ -z "$duplicates" ] || qm_fail "started more than once: $duplicates"
mapfile -t pids < <(qm_recorded_pids)
for pid in "${pids[@]}"; do
	qm_running "$pid" || qm_fail "process $pid is not running after the launch"
done

qm_stop_obs
mapfile -t ends < <(qm_launcher_lines | tail -n +$((count + 1)))
[ ${#ends[@]} -eq $count ] || qm_fail "${#ends[@]} termination lines, expected $count"
# The lines come in the order the programs ended, which a loaded machine may shuffle: each launched handle has one.
unmatched=$(comm -3 <(printf 'Successfully terminated process (handle: %s)\n' "${launched[@]}" | sort) \
	<(printf '%s\n' "${ends[@]}" | sort))
[ -z "$unmatched" ] || qm_fail "termination lines and launched handles differ: $(head -n 4 <<<"$unmatched")"
all_ended() {
	local pid
	for pid in "${pids[@]}"; do
		! qm_running "$pid" || return 1
	done
}
qm_wait_until "end of all $count programs" all_ended
[ "$(qm_record_count term)" -eq $count ] || qm_fail "$(qm_record_count term) of $count programs saw SIGTERM"

# How long the UI thread spent, from the log's time stamps.
span() {
	awk -v prefix="$1" 'index($0, prefix) {
		split($1, t, /[:.]/); ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
		if (!seen++) first = ms; last = ms
	} END { print last - first }' "$(qm_log_file)"
}
qm_note "first to last launch: $(span ': Successfully launched: ') ms;" \
	"first to last termination: $(span ': Successfully terminated process ') ms"
qm_note "passed"
