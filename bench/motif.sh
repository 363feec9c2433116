#!/usr/bin/env bash
# Choosing the motif: what --trim and --threshold auto cost on the 8000 x 8000
# benchmark logo (24-bit BMP and RGB PNG; its motif leaves margins on every
# side), against the same conversions without them, at the picture's own size
# and resampled to a quarter of the width. Each of the two options reads the
# picture once more (--threshold auto for its tones, --trim with a size for
# the box at the picture's own pixels). A benchmark: it asserts nothing.
#   bash bench/motif.sh [runs]        (default 5; hyperfine medians, GNU time's peak memory)
# Needs: imagemagick, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"
s=8000
logo=$work/logo$s.bmp
logo $s "$logo"
png=$work/logo$s.png
rgb_png "$logo" "$png"
out=$work/motif-out.pcb
quarter=$(awk -v s=$s 'BEGIN {printf "%.4f", s / 4 * 0.0254}')  # mm: 2000 pixels at pitch 1

describe_machine
printf '| picture | options | median ms | peak MiB |\n|---|---|---:|---:|\n'
for picture in "$logo" "$png"; do
  for options in "" "--trim" "--threshold auto" "--width $quarter" "--width $quarter --trim" \
                 "--width $quarter --trim --threshold auto"; do
    # shellcheck disable=SC2086  # the options are words
    t=$(ms "$(wall "$runs" "$conv" "$picture" -o "$out" --quiet $options)")
    # shellcheck disable=SC2086
    m=$(mib "$(peak "$conv" "$picture" -o "$out" --quiet $options)")
    printf '| %s | %s | %s | %s |\n' "$(basename "$picture")" "${options:-(none)}" "$t" "$m"
  done
done
