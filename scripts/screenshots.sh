#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ on a private Xvfb: the main
# window with the sample bitmap open, and the help window.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/quietly.sh
cmake --preset win32 >/dev/null
quietly cmake --build --preset win32 --target vesmark_screenshots
mkdir -p docs/screenshots
exec scripts/with-display.sh "$PWD/build/win32/wineprefix" bash -c '
  set -euo pipefail
  for what in main help; do
    rect=$(mktemp -u)
    wine build/win32/tests/ui/vesmark_screenshots.exe "$what" "$(winepath -w samples/logo.bmp)" "$(winepath -w "$rect")" &
    pid=$!
    for _ in $(seq 300); do [ -s "$rect" ] && break; sleep 0.05; done
    [ -s "$rect" ] || { echo "screenshots: the $what window did not come up" >&2; kill $pid; exit 1; }
    import -window root -crop "$(cat "$rect")" +repage "docs/screenshots/$what-window.png"
    rm -f "$rect"
    wait $pid
    echo "docs/screenshots/$what-window.png"
  done
'
