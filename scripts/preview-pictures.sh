#!/usr/bin/env bash
# Makes the previews in docs/preview/ again with the native build's
# converter, and their pictures with headless Chromium in a window of the
# size given: the README's logo 20 mm wide, the sample at pitch 4 and the
# joins example. tests/cli/CMakeLists.txt checks that the converter still
# writes exactly these SVGs, with the same commands; commit what changes.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/quietly.sh
scripts/install-deps.sh
cmake --preset native >/dev/null
quietly cmake --build --preset native --target vesmark-convert
convert=build/native/cli/vesmark-convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while read -r name input window options; do
  # shellcheck disable=SC2086
  "$convert" "$input" -o "$work/$name.pcb" --preview "docs/preview/$name.svg" --quiet $options
  scripts/browser-shot.sh "docs/preview/$name.svg" "docs/preview/$name.png" "$window"
  echo "docs/preview/$name.svg, docs/preview/$name.png ($window)"
done <<'LIST'
logo20 samples/logo.png 960,640 --width 20 --pitch 6
logo samples/logo.bmp 960,640 --pitch 4 --line-width 0.08
joins docs/preview/joins.bmp 800,450 --pitch 10 --line-width 0.1
LIST
