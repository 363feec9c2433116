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
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"

logo 8000 "$work/logo8000.bmp"
dither 4000 "$work/dither4000.bmp"

describe_machine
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
