#!/usr/bin/env bash
# Whole-process comparison: vesmark-convert (native) against potrace and the
# cost of just reading the file. A benchmark: it asserts nothing.
#   bash bench/compare.sh [runs]        (default 5 runs each; medians)
# Needs: imagemagick, potrace, GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
VESMARK_BENCH=1 scripts/install-deps.sh
cmake --preset native >/dev/null
cmake --build --preset native --target vesmark-convert >/dev/null
conv=$PWD/build/native/cli/vesmark-convert
work=${BENCH_DIR:-$PWD/build/bench-data}
mkdir -p "$work"
font=/usr/share/wine/fonts/tahoma.ttf
[ -f "$font" ] || font=DejaVu-Sans

logo() {  # logo SIZE FILE: large filled shapes and text, 24-bit
  local s=$1 f=$2
  [ -f "$f" ] && return
  /usr/bin/convert -size "${s}x${s}" xc:white -fill black \
    -draw "circle $((s*3/10)),$((s*3/10)) $((s*3/10)),$((s/20))" \
    -fill white -draw "circle $((s*3/10)),$((s*3/10)) $((s*3/10)),$((s*3/20))" -fill black \
    -draw "rectangle $((s*6/10)),$((s/10)) $((s*9/10)),$((s*3/10))" \
    -draw "polygon $((s*6/10)),$((s*6/10)) $((s*9/10)),$((s*6/10)) $((s*3/4)),$((s*4/10))" \
    -font "$font" -pointsize $((s/12)) -draw "text $((s/20)),$((s*8/10)) 'Vesmark PCB 0.94'" \
    -pointsize $((s/30)) -draw "text $((s/20)),$((s*9/10)) 'Bitmap to Quorvix PCB File Conversion Utility'" \
    -type TrueColor "BMP3:$f"
}
dither() {  # dither SIZE FILE: a grey ramp, Floyd-Steinberg to black and white, 24-bit
  local s=$1 f=$2
  [ -f "$f" ] && return
  /usr/bin/convert -size "${s}x${s}" gradient:white-black -rotate 90 -dither FloydSteinberg -monochrome \
    -type TrueColor "BMP3:$f"
}

# measure LABEL CMD...: prints "median_seconds peak_kib" over $runs runs
measure() {
  local times=() mems=() i out
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o "$work/time.out" "$@" >/dev/null 2>&1 || true
    out=$(tail -n 1 "$work/time.out")
    times+=("${out% *}"); mems+=("${out#* }")
  done
  local t m
  t=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  m=$(printf '%s\n' "${mems[@]}" | sort -g | tail -n 1)
  echo "$t $m"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }

logo 8000 "$work/logo8000.bmp"
dither 4000 "$work/dither4000.bmp"

printf '%-12s %-18s %10s %12s\n' picture program "median s" "peak MiB"
for pic in logo8000 dither4000; do
  f=$work/$pic.bmp
  cat "$f" >/dev/null  # into the page cache
  read -r tv mv < <(measure "$conv" "$f" -o "$work/$pic.pcb" --quiet)
  read -r tp mp < <(measure potrace -b svg "$f" -o "$work/$pic.svg")
  read -r tc mc < <(measure sh -c "cat '$f' > /dev/null")
  out_kib=$(( $(stat -c %s "$work/$pic.pcb") / 1024 ))
  for row in "vesmark-convert $tv $mv" "potrace $tp $mp" "cat(read) $tc $mc"; do
    set -- $row
    printf '%-12s %-18s %10s %12s\n' "$pic" "$1" "$2" "$(awk -v k="$3" 'BEGIN{printf "%.1f", k/1024}')"
  done
  echo "  $pic: vesmark/potrace time $(ratio "$tv" "$tp"), vesmark/read time $(ratio "$tv" "$tc"), vesmark/potrace memory $(ratio "$mv" "$mp"), output $((out_kib / 1024)) MiB, vesmark peak - output $(( (mv - out_kib) / 1024 )) MiB"
done

echo
echo "scaling (logo, vesmark-convert, median s):"
for s in 1000 2000 4000 8000; do
  f=$work/logo$s.bmp
  logo "$s" "$f"
  cat "$f" >/dev/null
  read -r t m < <(measure "$conv" "$f" -o "$work/scale.pcb" --quiet)
  printf '  %5s x %-5s %8s s %8.1f MiB\n' "$s" "$s" "$t" "$(awk -v k="$m" 'BEGIN{print k/1024}')"
done
