#!/usr/bin/env bash
# The README's first command, as it runs without a display: scripts/run builds and installs the module for the OBS
# that is installed, launches its demo loadout in real OBS, screenshots the settings window and ends OBS and the
# programs. Its own waits fail it when any of that does not happen; this adds that what it shows is there. The
# user's folders are the test's own, so the install goes there.
#   run-demo-test.sh SOURCE-FOLDER WORK-FOLDER
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work/home"
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
output=$work/run.out

fail() {
	echo "FAIL: $*" >&2
	tail -n 40 "$output" >&2
	exit 1
}

env -u DISPLAY "$source/scripts/run" </dev/null >"$output" 2>&1 || fail "scripts/run exited with $?"
[ -f "$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/bin/64bit/quickmuster.so" ] ||
	fail "the module was not installed in the user's plug-in folder"
[ -f "$XDG_CONFIG_HOME/obs-studio/plugins/quickmuster/data/locale/en-US.ini" ] ||
	fail "the module's texts were not installed beside it"
for name in demo-chat-bot demo-overlay demo-alerts; do
	grep -qx "  Successfully launched: $name (handle: 0x[0-9a-f]*)" "$output" || fail "no launch line of $name shown"
	grep -qx "  $name: ending on SIGTERM" "$output" || fail "$name's own lines were not shown"
done
screenshot=$(sed -n 's/^The settings window with the demo loadout running: //p' "$output")
[ -s "$screenshot" ] || fail "no screenshot at '$screenshot'"
grep -q '^OBS ended cleanly, and so did the demo programs\.' "$output" || fail "no clean end said"
echo "scripts/run: passed; screenshot $screenshot"
