#!/bin/sh
# A user's bot script: it starts a long wait as its child, records both, and waits for it.
name=${0##*/}
sleep 300 &
set -- $(cat /proc/$$/stat)
printf 'start %s 0 %s %s %s\nstart sleep 1 %s %s %s\n' "$name" "$$" "$4" "$6" "$!" "$$" "$6" \
	>>"$QUICKMUSTER_TEST_RECORD"
wait
