#!/usr/bin/env bash
# How closely a board follows its artwork: each piece of bench/art/ (vector art
# of our own: icons, a logo with curves, text at three sizes in DejaVu, a chart
# of thin lines) rendered to a PNG 1000 pixels wide and converted at pitch 6
# (0.1524 mm) with --width 20 and --width 10, plain and with --outline, and
# rendered 48 pixels wide (an icon's size) and enlarged to --width 20. Beside
# them: potrace on the same PNG (its dark pixels traced, its drawing scaled
# onto the same rectangle; and again with its coordinates on whole board
# units, the file's precision: potrace-units; for the pieces made of straight
# edges, the art itself with its corners on whole board units: art-units), the
# best any row hatch can do (each run cut exactly from the art along its row's
# centre) and the art opened by the pen
# (what a round pen one pitch wide can draw without leaving the art). Where the
# converter reads SVG, --outline also converts the SVG itself (drawn at two
# samples a board unit), where its board comes out as the PNG's.
# Each board is drawn as strokes one pitch wide with round caps on a grid of two
# samples a board unit over the picture's board rectangle, the art rendered on
# the same grid; the error is the samples that are ink in exactly one of them
# over the art's ink (bench/fidelity_score.cpp). A benchmark: it prints tables
# and asserts nothing; FIDELITY_DIFFS=FOLDER keeps a picture of each difference.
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
# picture width in pixels : board width in mm
configs=(1000:20 1000:10 48:20)
if [ $# -gt 0 ]; then pieces=("$@"); else pieces=(); for f in bench/art/*.svg; do pieces+=("$(basename "$f" .svg)"); done; fi
outline=()
help=$("$conv" --help)
[[ $help == *--outline* ]] && outline=(outline)
svg_outline=()
[[ ${#outline[@]} -gt 0 && $help == *.svg* ]] && svg_outline=(outline-svg)

results=$work/results.txt
: >"$results"
for name in "${pieces[@]}"; do
  svg=bench/art/$name.svg
  for config in "${configs[@]}"; do
    px=${config%%:*} mm=${config##*:}
    png=$work/$name-$px.png
    if [ ! -f "$png" ]; then
      rsvg-convert -w "$px" -b white "$svg" -o "$png"
      "$score" dark "$png" "$work/$name-$px.pbm"
      potrace -s "$work/$name-$px.pbm" -o "$work/$name-$px-potrace.svg"
    fi
    base=$work/$name-$px-$mm
    stats=$("$conv" "$png" --pitch $pitch --width "$mm" -o "$base-plain.pcb" --stats 2>>"$work/notes.log")
    # "  resampled: 1000 by 900 pixels to 131 by 118"
    read -r W H < <(sed -n 's/.*resampled: .* pixels to \([0-9]*\) by \([0-9]*\).*/\1 \2/p' <<<"$stats")
    boards=(pcb plain "$base-plain.pcb")
    if [ ${#outline[@]} -gt 0 ]; then
      "$conv" "$png" --pitch $pitch --width "$mm" --outline -o "$base-outline.pcb" --quiet
      boards+=(pcb outline "$base-outline.pcb")
    fi
    if [ ${#svg_outline[@]} -gt 0 ] && [ "$px" = 1000 ]; then
      drawn=$("$conv" "$svg" --pitch $pitch --width "$mm" --outline -o "$base-outline-svg.pcb" 2>/dev/null)
      if [ "$(sed -n 's/.*board \([0-9.]* by [0-9.]*\) mm.*/\1/p' <<<"$drawn")" = \
           "$(sed -n '1s/.*board \([0-9.]* by [0-9.]*\) mm.*/\1/p' <<<"$stats")" ]; then
        boards+=(pcb outline-svg "$base-outline-svg.pcb")
      fi
    fi
    rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$svg" -o "$base-art.png"
    rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$work/$name-$px-potrace.svg" \
      -o "$base-potrace.png"
    # potrace with its coordinates on whole board units, as a PCB file holds
    # them (its curves kept: a polygon file, which flattens them, does no better).
    potrace -s -u "$(awk -v w="$W" -v p=$pitch -v px="$px" 'BEGIN { print w * p / px }')" \
      "$work/$name-$px.pbm" -o "$base-potrace-units.svg"
    rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$base-potrace-units.svg" \
      -o "$base-potrace-units.png"
    # The art itself with its corners on whole board units, where it is made of
    # straight edges only: what the file's precision alone costs.
    units=()
    if [ "$px" = 1000 ] && awk -v W="$W" -v H="$H" -v pitch=$pitch -f bench/art-units.awk "$svg" >"$base-art-units.svg"; then
      rsvg-convert -w $((2 * W * pitch)) -h $((2 * H * pitch)) -b white "$base-art-units.svg" -o "$base-art-units.png"
      units=(potrace art-units "$base-art-units.svg" "$base-art-units.png")
    fi
    if [ -n "${FIDELITY_DIFFS:-}" ]; then mkdir -p "$FIDELITY_DIFFS/$name-$px-$mm"; fi
    FIDELITY_DIFFS=${FIDELITY_DIFFS:+$FIDELITY_DIFFS/$name-$px-$mm} \
      "$score" score $pitch "$W" "$H" "$base-art.png" "${boards[@]}" \
      potrace potrace "$work/$name-$px-potrace.svg" "$base-potrace.png" \
      potrace potrace-units "$base-potrace-units.svg" "$base-potrace-units.png" "${units[@]}" | sed "s/^/$name $px:$mm /" >>"$results"
  done
done

methods=(plain "${outline[@]}" "${svg_outline[@]}" potrace potrace-units art-units best-row-hatch opened-art)
echo "Pitch $pitch (0.1524 mm); error in % of the art's ink (segments)"
echo
for config in "${configs[@]}"; do
  px=${config%%:*} mm=${config##*:}
  printf '| %s pixels to %s mm |' "$px" "$mm"
  for m in "${methods[@]}"; do printf ' %s |' "$m"; done
  printf '\n|---|'
  for m in "${methods[@]}"; do printf -- '---:|'; done
  printf '\n'
  for name in "${pieces[@]}"; do
    printf '| %s |' "$name"
    for m in "${methods[@]}"; do
      cell=$(awk -v n="$name" -v c="$config" -v m="$m" '$1 == n && $2 == c && $3 == m {
        if (m == "opened-art" || m == "art-units") printf " %.2f |", $4; else printf " %.2f (%d) |", $4, $5 }' "$results")
      printf '%s' "${cell:- - |}"
    done
    printf '\n'
  done
  for stat in median worst; do
    printf '| %s |' "$stat"
    for m in "${methods[@]}"; do
      e=$(awk -v c="$config" -v m="$m" '$2 == c && $3 == m {print $4}' "$results" | sort -g)
      seg=$(awk -v c="$config" -v m="$m" '$2 == c && $3 == m {print $5}' "$results" | sort -g)
      # art-units holds only the pieces of straight edges: no median of the set.
      if [ -z "$e" ] || [ "$m" = art-units ]; then printf ' - |'; continue; fi
      if [ "$stat" = median ]; then v=$(median <<<"$e"); n=$(median <<<"$seg"); else v=$(tail -n 1 <<<"$e"); n=$(tail -n 1 <<<"$seg"); fi
      if [ "$m" = opened-art ]; then printf ' %.2f |' "$v"; else printf ' %.2f (%s) |' "$v" "$n"; fi
    done
    printf '\n'
  done
  if [ ${#outline[@]} -gt 0 ]; then
    # The outline's segments over the plain hatch's, piece by piece.
    ratio=$(awk -v c="$config" '$2 == c && $3 == "plain" {p[$1] = $5} $2 == c && $3 == "outline" {o[$1] = $5}
      END {for (n in o) if (p[n] > 0) print o[n] / p[n]}' "$results" | sort -g | median)
    printf '\nsegments of the outline over those of the plain hatch, median over the pieces: %.2f\n' "$ratio"
  fi
  echo
done
