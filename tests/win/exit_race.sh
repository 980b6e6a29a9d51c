#!/bin/sh
# Counts how often wine dies at exit while a thread is starting:
#
#   tests/win/exit_race.sh build-win/bin/exit_race.exe [seconds]
#
# For the given time (default 60 s) it keeps every core busy and runs the
# program in a loop, once as it is and once waiting for its thread, and
# prints for each the runs and the runs that did not end with status 0.
# WINEPREFIX and WINEDEBUG as for the tests.
program=$1
seconds=${2:-60}
[ -n "$program" ] || { echo "usage: $0 exit_race.exe [seconds]" >&2; exit 2; }
busy=""
for _ in $(seq "$(nproc)"); do
    timeout "$seconds" sh -c 'while :; do :; done' &
    busy="$busy $!"
done
count() {
    label=$1
    shift
    end=$(($(date +%s) + seconds))
    runs=0 bad=0
    while [ "$(date +%s)" -lt $end ]; do
        wine "$program" "$@" >/dev/null 2>&1 || bad=$((bad + 1))
        runs=$((runs + 1))
    done
    echo "$label: $runs runs, $bad crashed"
}
count "returning at once" >"${TMPDIR:-/tmp}/exit_race.$$.1" &
first=$!
count "waiting for its thread" started
wait $first
cat "${TMPDIR:-/tmp}/exit_race.$$.1"
rm -f "${TMPDIR:-/tmp}/exit_race.$$.1"
wait
