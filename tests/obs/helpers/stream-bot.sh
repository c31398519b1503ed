#!/bin/sh
# A user's bot script: it starts a long wait as its child and records both. When that child is ended, the script
# lingers as its own process (same id) until it is told to end too, so that the order of ends is what a test sees.
name=${0##*/}
sleep 300 &
set -- $(cat /proc/$$/stat)
printf 'start %s 0 %s %s %s\nstart sleep 1 %s %s %s\n' "$name" "$$" "$4" "$6" "$!" "$$" "$6" \
	>>"$QUICKMUSTER_TEST_RECORD"
wait $!
exec sleep 300
