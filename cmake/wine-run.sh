#!/bin/sh
# Runs a Windows program under wine, for CTest and test discovery.
#
# Wine's debug chatter is switched off so test output and the test lists
# CTest reads stay clean.
#
# The wine server is started here and kept running (`wineserver -k` stops
# it): a server that shuts down when its persistence time runs out leaves
# any program that starts at that moment hanging, and test runs start at
# any time. A server already running (wineboot's) is used as it is: it
# cannot be made to stay. Wine's own background processes (services and devices) are
# started by the first program that needs them and keep that program's
# output open as long as the server lives; CTest, reading the output,
# would wait for them. So before each program a trivial one, whose output
# goes nowhere, makes sure they run; a lock keeps programs started side by
# side from getting ahead of it.
WINEDEBUG=-all
export WINEDEBUG
lock="${TMPDIR:-/tmp}/orbnet-wine-$(id -u).lock"
(
    flock 9
    # The lock's descriptor is closed for whatever keeps running.
    wineserver -p </dev/null >/dev/null 2>&1 9>&-
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
) 9>"$lock"

# A loaded machine sometimes keeps wine from starting a program at all:
# wine's start-up then reports "ShellExecuteEx failed" (an internal error)
# or that it could not load or open what it needed, and the program never
# ran. Such a start is made once more, and the output says so; any other
# failure, of the program or of wine once the program runs, is its result.
# The output of the first try goes where it always goes and is kept to be
# read for that report.
seen="$(mktemp "${TMPDIR:-/tmp}/orbnet-wine-run.XXXXXX")" || exec wine "$@"
trap 'rm -f "$seen" "$seen.rc"' EXIT
{ { wine "$@"; echo $? >"$seen.rc"; } 2>&1 1>&4 4>&- | tee -a "$seen" >&2; } 4>&1 | tee -a "$seen"
status=$(cat "$seen.rc" 2>/dev/null || echo 1)
if [ "$status" -ne 0 ] &&
    grep -Eq '^(ShellExecuteEx failed|wine: (could not load|failed to (open|start|create|initialize)))' "$seen"; then
    echo "wine-run.sh: wine did not start $1 (exit status $status); starting it once more" >&2
    rm -f "$seen" "$seen.rc"
    trap - EXIT
    exec wine "$@"
fi
exit "$status"
