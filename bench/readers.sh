#!/usr/bin/env bash
# JPEG and SVG artwork: vesmark-convert on an 8000 x 8000 JPEG (the benchmark
# logo, which ImageMagick writes as grey, and a photo-like plasma in colour;
# each also with the EXIF orientation 6, which turns it a quarter) against a decode-only run of the same library
# (jpeg_decode, built here: libjpeg-turbo reads every row and nothing else),
# and an SVG logo at 20 mm and pitch 6 (its whole process). A benchmark: it
# asserts nothing.
#   bash bench/readers.sh [runs]        (default 5; hyperfine medians)
# Needs: imagemagick, exiftool, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
. bench/common.sh
prepare vesmark-convert jpeg_decode
decoder=$PWD/build/native/bench/jpeg_decode
work=$data
mkdir -p "$work"
s=8000
logo=$work/logo$s.bmp
logo $s "$logo"
jpeg=$work/logo$s.jpg
[ -f "$jpeg" ] || /usr/bin/convert "$logo" -quality 90 "$jpeg"
photo=$work/colour-plasma$s.jpg
[ -f "$photo" ] || /usr/bin/convert -seed 7 -size ${s}x$s plasma:fractal -quality 90 "$photo"
for f in "$jpeg" "$photo"; do
  turned=${f%.jpg}-turned.jpg
  [ -f "$turned" ] || { cp "$f" "$turned" && exiftool -q -overwrite_original -n -Orientation=6 "$turned"; }
done
svg=$work/logo.svg
cat >"$svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="80mm" height="40mm" viewBox="0 0 800 400">
  <circle cx="120" cy="120" r="100" fill="black"/><circle cx="120" cy="120" r="60" fill="white"/>
  <rect x="480" y="40" width="240" height="160"/><path d="M480,360 L720,360 L600,220 Z"/>
  <text x="40" y="330" font-family="sans-serif" font-size="64">Vesmark PCB 0.94</text>
  <text x="40" y="380" font-family="sans-serif" font-size="24">Bitmap to Quorvix PCB File Conversion Utility</text>
</svg>
SVG

median_ms() { ms "$(wall "$runs" "$@")"; }
out=$work/readers-out.pcb
printf '| run | median ms |\n|---|---:|\n'
rows=()
for f in "$jpeg" "$photo"; do
  name=$(basename "$f" .jpg)
  decode=$(median_ms "$decoder" "$f")
  convert=$(median_ms "$conv" "$f" -o "$out" --quiet)
  turned=$(median_ms "$conv" "${f%.jpg}-turned.jpg" -o "$out" --quiet)
  printf '| jpeg_decode (libjpeg-turbo, decode only), %s | %s |\n' "$name" "$decode"
  printf '| vesmark-convert, %s | %s |\n' "$name" "$convert"
  printf '| vesmark-convert, %s, orientation 6 (turned a quarter) | %s |\n' "$name" "$turned"
  rows+=("$(awk -v n="$name" -v c="$convert" -v d="$decode" -v t="$turned" 'BEGIN {
    printf "%s: %.2f x the decode-only run, turned %.2f x (target at most 1.5)", n, c / d, t / d }')")
done
svg_ms=$(median_ms "$conv" "$svg" -o "$out" --quiet --width 20 --pitch 6)
printf '| vesmark-convert, SVG logo, --width 20 --pitch 6 | %s |\n' "$svg_ms"
echo
printf '%s\n' "${rows[@]}"
echo "SVG logo at 20 mm and pitch 6: $svg_ms ms (target under 200)"
