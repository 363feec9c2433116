#!/usr/bin/env bash
# Artwork as PNG: vesmark-convert on an 8000 x 8000 PNG of the benchmark logo
# against a decode-only run of the same library (png_decode, built here: libpng
# reads every row and nothing else) and against pngtopnm (netpbm, also libpng;
# its output goes to /dev/null), and resampling to a quarter of the width
# against decoding. A benchmark: it asserts nothing.
#   bash bench/artwork.sh [runs]        (default 5; hyperfine medians)
# Resampling is timed on the 24-bit BMP of the same logo, whose decoding
# costs little: the difference it makes to converting that BMP is a low
# estimate (the smaller mask hatches faster), and the whole --width run of the
# BMP (reading, resampling, hatching, writing) is a bound above it; the target
# is judged by the bound.
# Needs: imagemagick, netpbm, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
. bench/common.sh
prepare vesmark-convert png_decode
decoder=$PWD/build/native/bench/png_decode
work=$data
mkdir -p "$work"
s=8000
logo=$work/logo$s.bmp
logo $s "$logo"
png=$work/logo$s.png
rgb_png "$logo" "$png"
# The same logo with a transparent background, black where it is transparent.
rgba=$work/logo$s-alpha.png
[ -f "$rgba" ] || /usr/bin/convert "$logo" -fuzz 10% -transparent white -background black -alpha background \
  -define png:color-type=6 "$rgba"

# median_ms CMD...: the median wall time in ms of `runs` runs after one warm-up
median_ms() { ms "$(wall "$runs" "$@")"; }
out=$work/artwork-out.pcb
quarter=$(awk -v s=$s 'BEGIN {printf "%.4f", s / 4 * 0.0254}')  # mm: 2000 pixels at pitch 1

decode=$(median_ms "$decoder" "$png")
pngtopnm=$(median_ms sh -c "pngtopnm '$png' >/dev/null")
convert_png=$(median_ms "$conv" "$png" -o "$out" --quiet)
decode_alpha=$(median_ms "$decoder" "$rgba")
convert_alpha=$(median_ms "$conv" "$rgba" -o "$out" --quiet)
bmp=$(median_ms "$conv" "$logo" -o "$out" --quiet)
bmp_quarter=$(median_ms "$conv" "$logo" -o "$out" --quiet --width "$quarter")
png_quarter=$(median_ms "$conv" "$png" -o "$out" --quiet --width "$quarter")
rgba_quarter=$(median_ms "$conv" "$rgba" -o "$out" --quiet --width "$quarter")
resample=$(awk -v a="$bmp_quarter" -v b="$bmp" 'BEGIN {printf "%.1f", a - b}')

printf '| run | median ms |\n|---|---:|\n'
printf '| png_decode (libpng, decode only), RGB PNG | %s |\n' "$decode"
printf '| pngtopnm, RGB PNG | %s |\n' "$pngtopnm"
printf '| vesmark-convert, RGB PNG | %s |\n' "$convert_png"
printf '| png_decode, RGBA PNG | %s |\n' "$decode_alpha"
printf '| vesmark-convert, RGBA PNG | %s |\n' "$convert_alpha"
printf '| vesmark-convert, 24-bit BMP | %s |\n' "$bmp"
printf '| vesmark-convert, 24-bit BMP, --width %s (2000 pixels) | %s |\n' "$quarter" "$bmp_quarter"
printf '| vesmark-convert, RGB PNG, --width %s | %s |\n' "$quarter" "$png_quarter"
printf '| vesmark-convert, RGBA PNG, --width %s (colours weighed by opacity) | %s |\n' "$quarter" "$rgba_quarter"
echo
awk -v c="$convert_png" -v d="$decode" -v p="$pngtopnm" -v ca="$convert_alpha" -v da="$decode_alpha" \
    -v r="$resample" -v q="$bmp_quarter" 'BEGIN {
  printf "PNG conversion: %.2f x the decode-only run, %.2f x pngtopnm (target at most 1.5)\n", c / d, c / p
  printf "RGBA PNG conversion: %.2f x its decode-only run\n", ca / da
  printf "resampling to a quarter of the width: %.1f to %.1f ms, at most %.2f x decoding (target at most 1)\n", \
    r, q, q / d }'
