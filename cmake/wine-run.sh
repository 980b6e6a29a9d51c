#!/bin/sh
# Runs a Windows program under wine, for CTest and test discovery.
#
# Wine's debug chatter is switched off so test output and the test lists
# CTest reads stay clean. The first program on a fresh wine server starts
# wine's own background processes, which inherit that program's output and
# live as long as the server: CTest, reading the output, would then wait
# for the server to go. So the server is started here, detached, and those
# processes are brought up with a trivial program whose output goes
# nowhere; the server then stays 30 seconds after the last program ends,
# so the tests that follow share it.
WINEDEBUG=-all
export WINEDEBUG
if wineserver -p30 </dev/null >/dev/null 2>&1; then
    wine cmd /c exit </dev/null >/dev/null 2>&1
fi
exec wine "$@"
