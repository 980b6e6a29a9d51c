#!/bin/sh
# Runs a Windows program under wine, for CTest and test discovery.
#
# Wine's debug chatter is switched off so test output and the test lists
# CTest reads stay clean.
#
# The wine server is started here and kept running (`wineserver -k` stops
# it): a server that shuts down when its persistence time runs out leaves
# any program that starts at that moment hanging, and test runs start at
# any time. Wine's own background processes (services and devices) are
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
exec wine "$@"
