#!/usr/bin/env bash
# Runs a command with an X server of its own (Xvfb) and a Wine prefix of its
# own, and stops both afterwards: vesmark/scripts/with-display.sh PREFIX CMD...
set -euo pipefail
prefix=$1; shift
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() { wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$tmp"; }
trap cleanup EXIT
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "with-display: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$tmp/display")
"$(dirname "$0")/wine-prefix.sh" "$prefix"
set +e
"$@"
rc=$?
exit $rc
