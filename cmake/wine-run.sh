#!/bin/sh
# Runs a Windows program under wine, for CTest and test discovery.
#
# Wine's debug chatter is switched off so test output and the test lists
# CTest reads stay clean.
#
# The wine server is started here, once, and kept running: a server that
# shuts down (when its persistence time runs out) while a program starts
# leaves that program hanging, and test runs start at any time. `wineserver
# -k` stops it. The first program on a fresh server also starts wine's own
# background processes, which inherit that program's output and live as
# long as the server; CTest, reading the output, would wait for them. So
# they are brought up by a trivial program whose output goes nowhere,
# under a lock, so programs started side by side wait for that first.
WINEDEBUG=-all
export WINEDEBUG
lock="${TMPDIR:-/tmp}/orbnet-wine-$(id -u).lock"
(
    flock 9
    # Started with the lock's descriptor closed: whatever keeps running
    # must not hold the lock.
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
    fi
) 9>"$lock"
exec wine "$@"
