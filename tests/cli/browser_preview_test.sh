#!/usr/bin/env bash
# Opens the joins example's preview in a real browser: headless Chromium
# takes a screenshot of it at 25 device pixels a CSS pixel (2.4 pixels a
# board unit), and the colours at a few board positions must be those the
# preview draws there.
#   browser_preview_test.sh JOINS.svg WORKDIR
# Without a browser (scripts/browser-shot.sh says which) the test is skipped
# (exit 77), except in CI, where scripts/install-deps.sh installs it.
set -euo pipefail
svg=$1
work=$2
mkdir -p "$work"
shot=$(dirname "$0")/../../scripts/browser-shot.sh

# The board position of the view box's corner and its size, in board units.
read -r bx by bw bh < <(sed -n 's/.*viewBox="\([^"]*\)".*/\1/p' "$svg")
zoom=25
per_unit=$(awk -v z=$zoom 'BEGIN { print z * 96 / 25.4 * 0.0254 }')
# The window holds the whole picture, in CSS pixels (0.0254 mm a unit, 96 an inch).
window=$(awk -v w="$bw" -v h="$bh" 'BEGIN { printf "%d,%d", w * 0.0254 / 25.4 * 96 + 1, h * 0.0254 / 25.4 * 96 + 1 }')

rc=0
bash "$shot" "$svg" "$work/joins.png" "$window" "$zoom" || rc=$?
if [ "$rc" -eq 77 ]; then
  if [ "${CI:-}" = true ]; then
    echo "browser test: no browser in CI; scripts/install-deps.sh installs Debian's chromium" >&2
    exit 1
  fi
  echo "browser test: skipped: no browser to open the preview in"
  exit 77
fi
[ "$rc" -eq 0 ] || exit 1

# probe WHAT X Y RRGGBB: the colour at board position (X, Y) within 8 of each channel.
failed=0
probe() {
  local what=$1 x=$2 y=$3 want=$4 px py got i d near=1
  # Board Y grows upward; the view box's Y is the mirrored board Y.
  px=$(awk -v x="$x" -v b="$bx" -v k="$per_unit" 'BEGIN { printf "%d", (x - b) * k }')
  py=$(awk -v y="$y" -v b="$by" -v k="$per_unit" 'BEGIN { printf "%d", (-y - b) * k }')
  got=$(convert "$work/joins.png" -format "%[hex:p{$px,$py}]" info:)
  got=${got:0:6}
  for i in 0 2 4; do
    d=$((16#${got:i:2} - 16#${want:i:2}))
    [ "$d" -ge -8 ] && [ "$d" -le 8 ] || near=0
  done
  if [ "$near" -eq 1 ]; then
    echo "browser test: $what at ($x, $y), pixel ($px, $py): #$got"
  else
    echo "browser test: $what at ($x, $y), pixel ($px, $py): #$got, expected #$want" >&2
    failed=1
  fi
}
probe "the run of row 0" 1010 1030 202020
probe "the diagonal join down from column 1" 1015 1015 202020
probe "a motif pixel beside its elongated segment" 1047 1013 d0d0d0
probe "the uncovered pixel" 1070 1020 e00000
probe "the background between the pixels" 1040 1020 ffffff
probe "the background off the motif" 1030 1010 ffffff
probe "the background just past the last square of row 0" 1028 1030 ffffff
[ "$failed" -eq 0 ] || { echo "browser test: see $work/joins.png" >&2; exit 1; }
echo "browser test: passed"
