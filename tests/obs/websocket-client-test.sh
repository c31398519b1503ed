#!/usr/bin/env bash
# The obs layer's obs-websocket client against real OBS: with no server it gives up and says so; wrong arguments are refused; OBS's server answers a plain request; the vendor "quickmuster" is registered once
# OBS has loaded (an unknown request of it is "No request", not "No vendor"); listening for its events connects,
# listens for the time asked and ends by itself (qm_ws's own timeout would fail it).
source "$(dirname "$0")/obs-lib.sh"
qm_prepare
qm_enable_websocket

# expect_failure STATUS MESSAGE ARGUMENTS...: the client exits with STATUS and says MESSAGE on stderr.
expect_failure() {
	local status=$1 message=$2 got=0
	shift 2
	qm_ws "$@" >"$QM_WORK/client.out" 2>"$QM_WORK/client.err" || got=$?
	[ $got -eq "$status" ] || qm_fail "'$*' exited with $got, expected $status: $(cat "$QM_WORK/client.err")"
	grep -qF -- "$message" "$QM_WORK/client.err" || qm_fail "'$*' said '$(cat "$QM_WORK/client.err")'"
	[ ! -s "$QM_WORK/client.out" ] || qm_fail "'$*' printed '$(cat "$QM_WORK/client.out")'"
}

# Before OBS runs, a port where nothing listens: one that was free a moment ago.
QM_WS_PORT=$(node -e 'const server = require("net").createServer().listen(0, "127.0.0.1", () => {
	console.log(server.address().port);
	server.close();
});')
expect_failure 1 "no obs-websocket server answered at ws://127.0.0.1:$QM_WS_PORT within 20 s" GetVersion

while IFS='|' read -r message arguments; do
	eval "set -- $arguments"
	expect_failure 2 "$message" "$@"
done <<'CASES'
DATA is not JSON|GetVersion '{"a":'
DATA must be a JSON object|--vendor Launch '[1]'
--vendor takes TYPE and optional DATA|--vendor
--events takes SECONDS and an optional count|--events
SECONDS must be a positive number|--events soon
CASES

qm_start_obs
qm_wait_started
qm_wait_websocket

version=$(qm_ws GetVersion) || qm_fail "GetVersion failed"
qm_note "GetVersion: $(qm_json '`OBS ${data.obsVersion}, obs-websocket ${data.obsWebSocketVersion}`' <<<"$version")"
[ "$(qm_json 'data.rpcVersion' <<<"$version")" = 1 ] &&
	[[ $(qm_json 'data.obsWebSocketVersion' <<<"$version") == 5.* ]] || qm_fail "unexpected GetVersion answer"
[ "$(qm_ws SetStudioModeEnabled '{"studioModeEnabled": false}')" = null ] ||
	qm_fail "a request without response data did not print null"

! qm_log_has "obs-websocket not found; remote control is off" || qm_fail "the module did not find obs-websocket"
no_request="CallVendorRequest failed with status 600: No request was found by that name."
expect_failure 1 "$no_request" --vendor "NoSuchRequest-$$"
expect_failure 1 "$no_request" --vendor "NoSuchRequest-$$" '{"name": "x"}'
expect_failure 1 "GetNoSuchThing failed with status 204:" GetNoSuchThing

started=$SECONDS
qm_ws --events 2 >"$QM_WORK/events.out" 2>"$QM_WORK/events.err" ||
	qm_fail "listening failed: $(cat "$QM_WORK/events.err")"
[ "$(cat "$QM_WORK/events.err")" = listening ] || qm_fail "the listener said '$(cat "$QM_WORK/events.err")'"
[ $((SECONDS - started)) -ge 2 ] || qm_fail "listening for 2 s ended after $((SECONDS - started)) s"

qm_stop_obs
qm_note "passed"
