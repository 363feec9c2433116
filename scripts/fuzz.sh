#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side, each
# for a bounded time, seeded with the kept corpus, the test pictures of the
# kind it reads and the regression inputs.
#   scripts/fuzz.sh [seconds per target, default 60]
# A finding is left in build/fuzz/findings/; minimize it (the target with
# -minimize_crash=1) and keep it in fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${VESMARK_JOBS:-$(nproc)}" >/dev/null
mkdir -p build/fuzz/findings
targets=(bmp_fuzz load_fuzz convert_fuzz png_fuzz jpeg_fuzz gif_fuzz svg_fuzz kind_fuzz)
declare -A pids
for target in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  case $target in
    png_fuzz) seeds=tests/data/png ;;
    jpeg_fuzz) seeds=tests/data/jpeg ;;
    gif_fuzz) seeds=tests/data/gif ;;
    svg_fuzz) seeds=tests/data/svg ;;
    kind_fuzz) seeds="tests/data/bmp tests/data/png tests/data/jpeg tests/data/gif tests/data/svg" ;;
    *) seeds="fuzz/corpus tests/data/bmp" ;;
  esac
  # shellcheck disable=SC2086
  build/fuzz/fuzz/$target "$corpus" $seeds fuzz/regressions -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 \
    >"build/fuzz/$target.log" 2>&1 &
  pids[$target]=$!
done
total=0
failed=0
for target in "${targets[@]}"; do
  log=build/fuzz/$target.log
  if ! wait "${pids[$target]}"; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target found a problem; see build/fuzz/findings/" >&2
    failed=1
    continue
  fi
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -n 1)
  echo "fuzz: $target ran ${runs:-0} inputs in ${seconds}s, no finding"
  total=$((total + ${runs:-0}))
done
[ "$failed" = 0 ] || exit 1
echo "fuzz: $total inputs in all"
