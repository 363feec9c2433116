#!/usr/bin/env bash
# The size of previews and the time a browser takes to show them. A
# benchmark: it asserts nothing.
#   bash bench/preview.sh [runs]        (default 5; medians)
# For the sample logo and grey ramps dithered by ImageMagick (Floyd-Steinberg
# and ordered, 1000 x 1000 at pitch 1 and 2000 x 2000 at pitch 2): the bytes
# of the preview per element of the drawing (a motif run, a segment or an
# uncovered pixel, each of which the preview once drew as an element of its
# own), and the wall time of headless Chromium loading the preview and taking
# a screenshot of 800 x 600 pixels, against the same for the sample logo
# (which is mostly the browser's start); and the converter's peak memory
# (GNU time's %M) with the preview and without it, since the preview goes
# into its file as it is made and is never held whole.
# Needs: imagemagick, chromium, GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
. bench/common.sh
prepare vesmark-convert
work=$data/preview
mkdir -p "$work"
browser=${VESMARK_CHROMIUM:-$(command -v chromium || command -v chromium-browser)}  # as scripts/browser-shot.sh finds it

ramp() {  # ramp SIZE DITHER FILE: a grey ramp, left white to right black, dithered to black and white
  local s=$1 d=$2 f=$3
  [ -f "$f" ] && return
  if [ "$d" = fs ]; then
    /usr/bin/convert -size "${s}x${s}" gradient:white-black -rotate 90 -dither FloydSteinberg -monochrome \
      -type TrueColor "BMP3:$f"
  else
    /usr/bin/convert -size "${s}x${s}" gradient:white-black -rotate 90 -ordered-dither o8x8 -monochrome \
      -type TrueColor "BMP3:$f"
  fi
}


# shot SVG: the seconds of one load and screenshot, in a fresh profile
shot() {
  local t0 t1
  t0=$(date +%s%N)
  scripts/browser-shot.sh "$1" "$work/shot.png" 800,600
  t1=$(date +%s%N)
  awk -v n=$((t1 - t0)) 'BEGIN { printf "%.3f\n", n / 1e9 }'
}

# browser_time SVG: the median of `runs` shots, after one to warm the disk cache
browser_time() {
  local i
  shot "$1" >/dev/null
  for ((i = 0; i < runs; i++)); do shot "$1"; done | median
}

cp samples/logo.bmp "$work/logo.bmp"
ramp 1000 fs "$work/fs1000.bmp"
ramp 1000 ordered "$work/ordered1000.bmp"
ramp 2000 fs "$work/fs2000.bmp"
ramp 2000 ordered "$work/ordered2000.bmp"

echo "Chromium: $("$browser" --version 2>/dev/null | head -n 1); $runs runs each, medians"
echo
# peak_kib ARGS...: the converter's peak resident memory in KiB
peak_kib() { /usr/bin/time -f %M -o "$work/time.txt" "$conv" "$@" >/dev/null && cat "$work/time.txt"; }

echo "| picture | pitch | preview bytes | elements | bytes per element | paths | Chromium s | × the logo | peak MiB without / with the preview |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
logo_s=
for case in "logo 4 --line-width 0.08" "fs1000 1" "ordered1000 1" "fs2000 2" "ordered2000 2"; do
  read -r name pitch extra <<<"$case"
  # shellcheck disable=SC2086
  "$conv" "$work/$name.bmp" -o "$work/$name.pcb" --pitch "$pitch" $extra --preview "$work/$name.svg" --stats \
    >"$work/$name.stats"
  bytes=$(wc -c <"$work/$name.svg")
  segments=$(sed -n 's/^  segments: \([0-9]*\).*/\1/p' "$work/$name.stats")
  uncovered=$(sed -n 's/.*covered by no segment: \([0-9]*\).*/\1/p' "$work/$name.stats")
  # A motif run is one subpath of the motif's paths: one move each.
  motif_runs=$(awk '/<g id="motif"/ {on = 1; next} on && /<\/g>/ {on = 0} on {n += gsub(/[mM]/, "")} END {print n + 0}' \
    "$work/$name.svg")
  paths=$(grep -c '<path ' "$work/$name.svg" || true)
  elements=$((motif_runs + segments + uncovered))
  per=$(awk -v b="$bytes" -v e="$elements" 'BEGIN { printf "%.2f", e ? b / e : 0 }')
  secs=$(browser_time "$work/$name.svg")
  [ -z "$logo_s" ] && logo_s=$secs
  times=$(awk -v s="$secs" -v l="$logo_s" 'BEGIN { printf "%.2f", s / l }')
  plain=$(peak_kib "$work/$name.bmp" -o "$work/$name.pcb" --pitch "$pitch")
  # shellcheck disable=SC2086
  with=$(peak_kib "$work/$name.bmp" -o "$work/$name.pcb" --pitch "$pitch" $extra --preview "$work/$name.svg")
  mem=$(awk -v a="$plain" -v b="$with" 'BEGIN { printf "%.1f / %.1f", a / 1024, b / 1024 }')
  echo "| $name | $pitch | $bytes | $elements | $per | $paths | $secs | $times | $mem |"
done
