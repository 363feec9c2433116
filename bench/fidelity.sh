#!/usr/bin/env bash
# How closely a board follows its artwork: each piece of bench/art/ (vector art
# of our own: icons, a logo with curves, text at three sizes in DejaVu, a chart
# of thin lines) rendered to a PNG 1000 pixels wide and converted at pitch 6
# (0.1524 mm) with --width 20 and --width 10, plain and with --outline; beside
# them potrace on the same PNG (its dark pixels, traced and scaled onto the same
# rectangle), the best any row hatch can do, and the art opened by the pen.
# Each board is drawn as strokes one pitch wide with round caps on a grid of two
# samples a board unit over the picture's board rectangle, the art rendered on
# the same grid; the error is the samples that are ink in exactly one of them
# over the art's ink (bench/fidelity_score.cpp). A benchmark: it prints tables
# and asserts nothing.
#   bash bench/fidelity.sh [piece...]      (default: every piece)
# Needs: librsvg2-bin, potrace, fonts-dejavu-core (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert fidelity_score
score=$PWD/build/native/bench/fidelity_score
work=$data/fidelity
mkdir -p "$work"
pitch=6
sizes=(20 10)
if [ $# -gt 0 ]; then pieces=("$@"); else pieces=(); for f in bench/art/*.svg; do pieces+=("$(basename "$f" .svg)"); done; fi
outline=()
"$conv" --help | grep -q -- '--outline' && outline=(outline)

results=$work/results.txt
: >"$results"
for name in "${pieces[@]}"; do
  svg=bench/art/$name.svg
  png=$work/$name.png
  rsvg-convert -w 1000 -b white "$svg" -o "$png"
  "$score" dark "$png" "$work/$name.pbm"
  potrace -s "$work/$name.pbm" -o "$work/$name-potrace.svg"
  for mm in "${sizes[@]}"; do
    base=$work/$name-$mm
    stats=$("$conv" "$png" --pitch $pitch --width "$mm" -o "$base-plain.pcb" --stats)
    # "  resampled: 1000 by 900 pixels to 131 by 118"
    read -r W H < <(sed -n 's/.*resampled: .* pixels to \([0-9]*\) by \([0-9]*\).*/\1 \2/p' <<<"$stats")
    boards=(pcb plain "$base-plain.pcb")
    if [ ${#outline[@]} -gt 0 ]; then
      "$conv" "$png" --pitch $pitch --width "$mm" --outline -o "$base-outline.pcb" --quiet
      boards+=(pcb outline "$base-outline.pcb")
    fi
    rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$svg" -o "$base-art.png"
    rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$work/$name-potrace.svg" -o "$base-potrace.png"
    "$score" score $pitch "$W" "$H" "$base-art.png" "${boards[@]}" \
      potrace potrace "$work/$name-potrace.svg" "$base-potrace.png" | sed "s/^/$name $mm /" >>"$results"
  done
done

methods=(plain "${outline[@]}" potrace best-row-hatch opened-art)
echo "Pitch $pitch (0.1524 mm), art rendered 1000 pixels wide; error in % of the art's ink, segments"
echo
for mm in "${sizes[@]}"; do
  printf '| %s mm wide |' "$mm"
  for m in "${methods[@]}"; do printf ' %s |' "$m"; done
  printf '\n|---|'
  for m in "${methods[@]}"; do printf -- '---:|'; done
  printf '\n'
  for name in "${pieces[@]}"; do
    printf '| %s |' "$name"
    for m in "${methods[@]}"; do
      awk -v n="$name" -v s="$mm" -v m="$m" '$1 == n && $2 == s && $3 == m {
        if (m == "opened-art") printf " %.2f |", $4; else printf " %.2f (%d) |", $4, $5 }' "$results"
    done
    printf '\n'
  done
  for stat in median worst; do
    printf '| %s |' "$stat"
    for m in "${methods[@]}"; do
      e=$(awk -v s="$mm" -v m="$m" '$2 == s && $3 == m {print $4}' "$results" | sort -g)
      seg=$(awk -v s="$mm" -v m="$m" '$2 == s && $3 == m {print $5}' "$results" | sort -g)
      if [ "$stat" = median ]; then v=$(median <<<"$e"); c=$(median <<<"$seg"); else v=$(tail -n 1 <<<"$e"); c=$(tail -n 1 <<<"$seg"); fi
      if [ "$m" = opened-art ]; then printf ' %.2f |' "$v"; else printf ' %.2f (%s) |' "$v" "$c"; fi
    done
    printf '\n'
  done
  echo
done
