#!/bin/sh
# Starts or stops the Wine that runs the Windows program's tests.
#   wine-prefix.sh start | stop      (WINEPREFIX names the folder)
# start makes a fresh prefix and leaves its wineserver running; stop ends it.
set -eu
: "${WINEPREFIX:?set WINEPREFIX}"
case "${1:-}" in
  start)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # A server that stays, so that each case starts in a fraction of a second.
    wineserver -p </dev/null >/dev/null 2>&1
    # Wine's background services start here and live as long as the server;
    # they keep the standard streams they were given, so those go nowhere
    # (or they would hold the test runner's pipes open). wineboot complains
    # of the 32-bit half that a 64-bit-only Wine lacks; that is harmless.
    wine wineboot --init </dev/null >/dev/null 2>&1 || true
    test -d "$WINEPREFIX/drive_c"
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop" >&2
    exit 2
    ;;
esac
