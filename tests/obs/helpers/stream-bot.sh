#!/bin/sh
# A user's bot script: it starts a long wait as its child, records both, and waits for it.
sleep 300 &
set -- $(cat /proc/$$/stat)
printf 'start stream-bot.sh 0 %s %s %s\nstart sleep 1 %s %s %s\n' "$$" "$4" "$6" "$!" "$$" "$6" \
	>>"$QUICKMUSTER_TEST_RECORD"
wait
