#!/usr/bin/env bash
# What --outline costs: vesmark-convert on the 8000 x 8000 benchmark logo of
# bench/common.sh with and without --outline, at one pitch a pixel (the
# picture as it is, a board of 203 mm) and at pitch 6 sized to 20 mm (the
# picture far finer than the board: traced at 4 samples a board unit); and
# with -j 1, one thread for the geometry, against all it may take (a single
# file uses up to 8 processors unless -j says fewer; a batch one a file). Wall times are hyperfine medians
# (one warm-up run first), processor time and peak memory GNU time's of one
# more run. The targets: --outline within 3 times the plain conversion's
# wall time, and its peak memory within twice the mask (one bit a pixel)
# plus 40 MiB. Then a picture of many holes: 2000 x 2000 pixels tiled with
# rings of 3 x 3 pixels (250,000 outer contours, each with its hole), at
# pitch 1, where each hole must find the contour around it; and a serpentine,
# one part whose outline winds back and forth 4000 times. A benchmark: it
# asserts nothing.
#   bash bench/outline.sh [runs]        (default 10)
# Needs: imagemagick, GNU time, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"
s=8000
logo $s "$work/logo$s.bmp"
f=$work/logo$s.bmp
out=$work/outline-out.pcb
cat "$f" >/dev/null  # into the page cache
mask_kib=$((s * s / 8 / 1024))

describe_machine
echo
printf '| %s | %s | %s | %s | %s |\n' conversion "median ms" "processor s" "peak MiB" segments
printf '|---|---:|---:|---:|---:|\n'
row() {  # row LABEL ARGS...: one line of the table; sets $t, $m
  local label=$1
  shift
  t=$(wall "$runs" "$conv" "$f" -o "$out" --quiet "$@")
  m=$(peak "$conv" "$f" -o "$out" --quiet "$@")
  c=$(cpu)
  n=$(grep -c '^      (' "$out" || true)
  printf '| %s | %s | %s | %s | %s |\n' "$label" "$(ms "$t")" "$c" "$(mib "$m")" "$n"
}
summary=()
for size in "" "--pitch 6 --width 20"; do
  # shellcheck disable=SC2086
  row "plain ${size:-at one pitch a pixel}" $size
  tp=$t
  # shellcheck disable=SC2086
  row "--outline ${size:-at one pitch a pixel}" $size --outline
  to=$t mo=$m
  # shellcheck disable=SC2086
  row "--outline -j 1 ${size:-at one pitch a pixel}" $size --outline -j 1
  r=$(ratio "$to" "$tp")
  budget=$((2 * mask_kib + 40 * 1024))
  summary+=("${size:-one pitch a pixel}: --outline $r x the plain wall time (target <= 3: $(verdict "$r" 3)); peak $(mib "$mo") MiB, mask $(mib "$mask_kib") MiB (target <= $(mib "$budget"): $(verdict "$mo" "$budget"))")
done
echo
printf '%s\n' "${summary[@]}"

# Many holes: rings of 3 x 3 pixels, one every 4 pixels across and down.
rings=$work/rings2000.png
if [ ! -f "$rings" ]; then
  /usr/bin/convert -size 4x4 xc:white -fill black -draw "rectangle 0,0 2,2" -fill white -draw "point 1,1" "$work/ring-cell.png"
  /usr/bin/convert -size 2000x2000 tile:"$work/ring-cell.png" -type bilevel "$rings"
fi
f=$rings
echo
printf '| %s | %s | %s | %s | %s |\n' "250,000 rings, 2000 x 2000 pixels, pitch 1" "median ms" "processor s" "peak MiB" segments
printf '|---|---:|---:|---:|---:|\n'
row plain --pitch 1
row --outline --pitch 1 --outline
row "--outline -j 1" --pitch 1 --outline -j 1

# One long winding part: a serpentine of lines 2 pixels wide and 2 apart across
# 64 pixels, joined at alternate ends, 16000 rows: one outline of some 64,000
# points after simplification, inset a strip of rows at a time.
serpentine=$work/serpentine64x16000.png
if [ ! -f "$serpentine" ]; then
  /usr/bin/convert -size 64x8 xc:white -fill black -draw "rectangle 0,0 63,1" -draw "rectangle 62,2 63,3" \
    -draw "rectangle 0,4 63,5" -draw "rectangle 0,6 1,7" "$work/serpentine-cell.png"
  /usr/bin/convert -size 64x16000 tile:"$work/serpentine-cell.png" -type bilevel "$serpentine"
fi
f=$serpentine
runs=3
echo
printf '| %s | %s | %s | %s | %s |\n' "serpentine, 64 x 16000 pixels, pitch 1" "median ms" "processor s" "peak MiB" segments
printf '|---|---:|---:|---:|---:|\n'
row plain --pitch 1
row --outline --pitch 1 --outline
