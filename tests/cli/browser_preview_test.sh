#!/usr/bin/env bash
# Opens previews in a real browser: headless Chromium takes a screenshot of
# each in a window of 1200 x 900 pixels.
# - The joins example: the colours at a few board positions must be those
#   the preview draws there.
# - A logo 20 mm wide: the board (its white) spans at least half of the
#   window, at the size and aspect the view box gives it, and the scale bar
#   (the only black) is as long for its millimetres as the board is for its.
#   browser_preview_test.sh JOINS.svg LOGO20.svg WORKDIR
# Without a browser (scripts/browser-shot.sh says which) the test is skipped
# (exit 77), except in CI, where scripts/install-deps.sh installs it.
set -euo pipefail
joins=$1
logo=$2
work=$3
mkdir -p "$work"
shot=$(dirname "$0")/../../scripts/browser-shot.sh
win_w=1200
win_h=900

# take SVG PNG: a screenshot of SVG in the window.
take() {
  local rc=0
  bash "$shot" "$1" "$2" "$win_w,$win_h" || rc=$?
  if [ "$rc" -eq 77 ]; then
    if [ "${CI:-}" = true ]; then
      echo "browser test: no browser in CI; scripts/install-deps.sh installs Debian's chromium" >&2
      exit 1
    fi
    echo "browser test: skipped: no browser to open the preview in"
    exit 77
  fi
  [ "$rc" -eq 0 ] || exit 1
}

# attr SVG ID NAME: the attribute NAME of the element with id ID.
attr() { sed -n "s/.*id=\"$2\"[^>]* $3=\"\([^\"]*\)\".*/\1/p" "$1"; }
# fit SVG: the view box's corner, and the pixels a board unit takes when the
# browser scales the view box to the window and centres it.
fit() {
  local vx vy vw vh
  read -r vx vy vw vh < <(sed -n 's/.*viewBox="\([^"]*\)".*/\1/p' "$1")
  awk -v vx="$vx" -v vy="$vy" -v vw="$vw" -v vh="$vh" -v w=$win_w -v h=$win_h 'BEGIN {
    k = w / vw < h / vh ? w / vw : h / vh
    printf "%s %s %s %s\n", k, (w - vw * k) / 2 - vx * k, (h - vh * k) / 2 - vy * k, k }'
}
failed=0

take "$joins" "$work/joins.png"
read -r k ox oy _ < <(fit "$joins")
# probe WHAT X Y RRGGBB: the colour at board position (X, Y) within 8 of each channel.
probe() {
  local what=$1 x=$2 y=$3 want=$4 px py got i d near=1
  # Board Y grows upward; the view box's Y is the mirrored board Y.
  px=$(awk -v x="$x" -v k="$k" -v o="$ox" 'BEGIN { printf "%d", o + x * k }')
  py=$(awk -v y="$y" -v k="$k" -v o="$oy" 'BEGIN { printf "%d", o - y * k }')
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
probe "the board between the pixels" 1040 1020 ffffff
probe "the board off the motif" 1030 1010 ffffff
probe "the board just past the last square of row 0" 1028 1030 ffffff
probe "the page beyond the board" 1050 1037 ececec
[ "$failed" -eq 0 ] || echo "browser test: see $work/joins.png" >&2

take "$logo" "$work/logo20.png"
read -r k _ < <(fit "$logo")
# extent PNG COLOUR: the box "W H X Y" of the pixels of exactly that colour.
extent() {
  convert "$1" -alpha off -fill '#808080' +opaque "$2" -bordercolor '#808080' -border 1 -format '%@' info: |
    sed 's/[x+]/ /g' | awk '{ print $1, $2, $3 - 1, $4 - 1 }'
}
read -r board_w board_h board_x board_y < <(extent "$work/logo20.png" '#ffffff')
read -r bar_w bar_h _ < <(extent "$work/logo20.png" '#000000')
units_w=$(attr "$logo" board width)
units_h=$(attr "$logo" board height)
bar_mm=$(sed -n '/id="scale-bar"/{n;s/.*>\([0-9.]*\) mm<.*/\1/p}' "$logo")
echo "browser test: the board ${board_w} x ${board_h} pixels at ($board_x, $board_y) of $win_w x $win_h;" \
  "the scale bar of $bar_mm mm ${bar_w} pixels"
awk -v w="$board_w" -v h="$board_h" -v W=$win_w -v H=$win_h 'BEGIN { exit !(w >= W / 2 || h >= H / 2) }' ||
  { echo "browser test: the board spans less than half of the window" >&2; failed=1; }
# The board as large as the view box makes it, in both directions, within a
# pixel of rounding at each edge.
awk -v w="$board_w" -v h="$board_h" -v uw="$units_w" -v uh="$units_h" -v k="$k" '
  function off(a, b) { return a > b ? a - b : b - a }
  BEGIN { exit !(off(w, uw * k) <= 2 && off(h, uh * k) <= 2) }' ||
  { echo "browser test: the board is not ${units_w} x ${units_h} units at $k pixels a unit" >&2; failed=1; }
# The scale bar's pixels for a millimetre are the board's.
[ -n "$bar_mm" ] || { echo "browser test: no scale bar label" >&2; failed=1; }
awk -v b="$bar_w" -v mm="$bar_mm" -v w="$board_w" -v uw="$units_w" '
  BEGIN { r = (b / mm) / (w / (uw * 0.0254)); exit !(r > 0.98 && r < 1.02) }' ||
  { echo "browser test: the scale bar's $bar_mm mm take $bar_w pixels, not what the board's take" >&2; failed=1; }
[ "$failed" -eq 0 ] || { echo "browser test: see $work/joins.png and $work/logo20.png" >&2; exit 1; }
echo "browser test: passed"
