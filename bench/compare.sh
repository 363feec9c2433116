#!/usr/bin/env bash
# Whole-process comparison: vesmark-convert (native) against potrace and the
# cost of just reading the file. A benchmark: it asserts nothing.
#   bash bench/compare.sh [runs]        (default 5; medians)
#   BENCH_CPUS=0,1 bash bench/compare.sh  every measured program on these processors only (taskset)
# potrace runs `runs` times; vesmark-convert and cat, which take milliseconds,
# at least 10 times. Wall times come from hyperfine (a monotonic clock, one
# warm-up run first), or from date +%s%N when hyperfine is missing; peak memory
# from GNU time (%M) in one more run of each.
# Needs: imagemagick, potrace, GNU time, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
fast_runs=$((runs > 10 ? runs : 10))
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

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

pin=()
[ -n "${BENCH_CPUS:-}" ] && pin=(taskset -c "$BENCH_CPUS")

# wall N CMD...: the median wall time in seconds of N runs (after one warm-up)
wall() {
  local n=$1 a q=()
  shift
  set -- "${pin[@]}" "$@"
  if command -v hyperfine >/dev/null; then
    for a in "$@"; do q+=("$(printf '%q' "$a")"); done
    # Its warnings (a slow first run, a command that fails) go to a log.
    hyperfine -N --style none --warmup 1 --runs "$n" --export-csv "$work/hyperfine.csv" -- "${q[*]}" \
      >/dev/null 2>>"$work/hyperfine.log"
    # command,mean,stddev,median,user,system,min,max; the command may hold commas
    awk -F, 'NR == 2 {print $(NF - 4)}' "$work/hyperfine.csv"
  else
    local i t0 t1
    "$@" >/dev/null 2>&1 || true
    for ((i = 0; i < n; i++)); do
      t0=$(date +%s%N)
      "$@" >/dev/null 2>&1 || true
      t1=$(date +%s%N)
      echo $(((t1 - t0) / 1000))
    done | median | awk '{printf "%.6f\n", $1 / 1e6}'
  fi
}
# peak CMD...: the peak resident memory in KiB of one run
peak() {
  /usr/bin/time -f '%M' -o "$work/time.out" "${pin[@]}" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.out"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# verdict VALUE LIMIT: whether VALUE <= LIMIT
verdict() { awk -v v="$1" -v l="$2" 'BEGIN { print (v <= l ? "holds" : "MISSED") }'; }

logo 8000 "$work/logo8000.bmp"
dither 4000 "$work/dither4000.bmp"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(uname -sr)${BENCH_CPUS:+; measured on processors $BENCH_CPUS only}"
echo "timing: $(command -v hyperfine >/dev/null && hyperfine --version || echo 'date +%s%N'); potrace $runs runs, the others $fast_runs"
echo
printf '%-12s %-18s %10s %10s\n' picture program "median ms" "peak MiB"
summary=()
for pic in logo8000 dither4000; do
  f=$work/$pic.bmp
  cat "$f" >/dev/null  # into the page cache
  tv=$(wall "$fast_runs" "$conv" "$f" -o "$work/$pic.pcb" --quiet)
  mv=$(peak "$conv" "$f" -o "$work/$pic.pcb" --quiet)
  tp=$(wall "$runs" potrace -b svg "$f" -o "$work/$pic.svg")
  mp=$(peak potrace -b svg "$f" -o "$work/$pic.svg")
  cat "$f" >/dev/null
  tc=$(wall "$fast_runs" cat "$f")
  mc=$(peak cat "$f")
  out_kib=$(( $(stat -c %s "$work/$pic.pcb") / 1024 ))
  printf '%-12s %-18s %10s %10s\n' "$pic" vesmark-convert "$(ms "$tv")" "$(mib "$mv")"
  printf '%-12s %-18s %10s %10s\n' "$pic" potrace "$(ms "$tp")" "$(mib "$mp")"
  printf '%-12s %-18s %10s %10s\n' "$pic" "cat (read limit)" "$(ms "$tc")" "$(mib "$mc")"
  rt=$(ratio "$tv" "$tp")
  if [ "$pic" = logo8000 ]; then
    rc=$(ratio "$tv" "$tc")
    summary+=("logo8000: time vesmark/potrace $rt (target <= 0.1: $(verdict "$rt" 0.1)), vesmark/read $rc (target <= 5: $(verdict "$rc" 5)), peak memory $(mib "$mv") MiB vs potrace $(mib "$mp") MiB (target <=: $(verdict "$mv" "$mp"))")
  else
    budget=$((out_kib + 40 * 1024))
    summary+=("dither4000: time vesmark/potrace $rt (target <= 0.1: $(verdict "$rt" 0.1)), peak memory $(mib "$mv") MiB vs output $(mib "$out_kib") MiB + 40 (target <= $(mib "$budget"): $(verdict "$mv" "$budget"))")
  fi
done
echo
printf '%s\n' "${summary[@]}"

echo
echo "scaling (logo, vesmark-convert):"
printf '  %-13s %10s %10s %14s\n' size "median ms" "peak MiB" "ns per pixel"
for s in 1000 2000 4000 8000; do
  f=$work/logo$s.bmp
  logo "$s" "$f"
  cat "$f" >/dev/null
  t=$(wall "$fast_runs" "$conv" "$f" -o "$work/scale.pcb" --quiet)
  m=$(peak "$conv" "$f" -o "$work/scale.pcb" --quiet)
  printf '  %5s x %-5s %10s %10s %14s\n' "$s" "$s" "$(ms "$t")" "$(mib "$m")" \
    "$(awk -v t="$t" -v s="$s" 'BEGIN { printf "%.2f", t * 1e9 / (s * s) }')"
done
