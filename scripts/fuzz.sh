#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# seeded with the kept corpus, the test bitmaps (PNG pictures for the PNG
# reader) and the regression inputs.
#   scripts/fuzz.sh [seconds per target, default 60]
# A finding is left in build/fuzz/findings/; minimize it (the target with
# -minimize_crash=1) and keep it in fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${VESMARK_JOBS:-$(nproc)}" >/dev/null
mkdir -p build/fuzz/findings
total=0
for target in bmp_fuzz load_fuzz convert_fuzz png_fuzz; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  log=build/fuzz/$target.log
  seeds="fuzz/corpus tests/data/bmp"
  [ "$target" = png_fuzz ] && seeds=tests/data/png
  # shellcheck disable=SC2086
  if ! build/fuzz/fuzz/$target "$corpus" $seeds fuzz/regressions -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 \
      >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target found a problem; see build/fuzz/findings/" >&2
    exit 1
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -n 1)
  echo "fuzz: $target ran ${runs:-0} inputs in ${seconds}s, no finding"
  total=$((total + ${runs:-0}))
done
echo "fuzz: $total inputs in all"
