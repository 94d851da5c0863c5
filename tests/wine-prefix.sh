#!/bin/sh
# Starts or stops the Wine that runs the Windows program's tests.
#   wine-prefix.sh start | stop      (WINEPREFIX names the folder)
# start makes a fresh prefix and leaves its wineserver running; stop ends it.
# Every Wine step has a time limit: a Wine that hangs fails the step.
set -eu
: "${WINEPREFIX:?set WINEPREFIX}"
case "${1:-}" in
  start)
    # A server left by an earlier run, if any.
    timeout 60 wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # A server that stays, so that each case starts in a fraction of a second;
    # it ends by itself five minutes after its last client, should neither
    # stop below nor run-tests get to end it.
    timeout 60 wineserver -p300 </dev/null >/dev/null 2>&1
    # Wine's background services start here and live as long as the server;
    # they keep the standard streams they were given, so those go nowhere
    # (or they would hold the test runner's pipes open). wineboot may complain
    # of the 32-bit half that a 64-bit-only Wine lacks, which is harmless: the
    # prefix is checked below instead of its status.
    status=0
    timeout 240 wine wineboot --init </dev/null >/dev/null 2>&1 || status=$?
    if [ "$status" -eq 124 ]; then
      echo "FAIL: wineboot --init did not finish within 240 s"
      exit 1
    fi
    if ! test -d "$WINEPREFIX/drive_c"; then
      echo "FAIL: wineboot --init made no drive_c (status $status)"
      exit 1
    fi
    ;;
  stop)
    # The server that start left must still be running; if it ended during
    # the tests, Wine failed under them.
    if ! timeout 60 wineserver -k; then
      echo "FAIL: no wineserver to stop, or it would not stop"
      exit 1
    fi
    timeout 60 wineserver -w
    ;;
  *)
    echo "usage: wine-prefix.sh start|stop" >&2
    exit 2
    ;;
esac
