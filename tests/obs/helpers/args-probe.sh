#!/bin/sh
# Records how it was started, "start NAME 0 PID PPID SID" as the other helpers do and "args NAME [WORD]..." with each
# argument in brackets, then sleeps until it is ended.
name=$(basename "$0")
[ -n "$QUICKMUSTER_TEST_RECORD" ] || exit 1
words=
for word in "$@"; do
	words="$words[$word]"
done
set -- $(cut -d ' ' -f 4,5,6 /proc/$$/stat)
printf 'start %s 0 %s %s %s\nargs %s %s\n' "$name" "$$" "$1" "$2" "$name" "$words" >>"$QUICKMUSTER_TEST_RECORD"
exec sleep 300
