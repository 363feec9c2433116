#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# seeded with the kept corpus, the test pictures of the kind each reads
# (bitmaps for the bitmap targets, all kinds for the one that converts any
# file) and the regression inputs.
#   scripts/fuzz.sh [seconds per target, default 60]
# A finding is left in build/fuzz/findings/; minimize it (the target with
# -minimize_crash=1) and keep it in fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/quietly.sh
seconds=${1:-60}
cmake --preset fuzz >/dev/null
quietly cmake --build --preset fuzz -j "${VESMARK_JOBS:-$(nproc)}"
mkdir -p build/fuzz/findings
targets="bmp_fuzz load_fuzz convert_fuzz png_fuzz jpeg_fuzz gif_fuzz svg_fuzz kind_fuzz outline_fuzz"
# The inputs each target starts from beside its own corpus and the kept regressions.
seeds_of() {
  case $1 in
    png_fuzz) echo tests/data/png ;;
    jpeg_fuzz) echo tests/data/jpeg ;;
    gif_fuzz) echo tests/data/gif ;;
    svg_fuzz) echo tests/data/svg ;;
    kind_fuzz) echo tests/data/bmp tests/data/png tests/data/jpeg tests/data/gif tests/data/svg ;;
    *) echo fuzz/corpus tests/data/bmp ;;
  esac
}
# At most VESMARK_JOBS of them at once (default: every processor), each for the
# whole time: a finding of one does not end the others.
jobs=${VESMARK_JOBS:-$(nproc)}
failed=0
total=0
running=()  # "pid target", oldest first
settle() {  # waits for the oldest running target and reports it
  local pid=${running[0]%% *} target=${running[0]#* } log runs
  running=("${running[@]:1}")
  log=build/fuzz/$target.log
  if ! wait "$pid"; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target found a problem; see build/fuzz/findings/" >&2
    failed=1
  else
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log" | tail -n 1)
    echo "fuzz: $target ran ${runs:-0} inputs in ${seconds}s, no finding"
    total=$((total + ${runs:-0}))
  fi
}
for target in $targets; do
  [ ${#running[@]} -lt "$jobs" ] || settle
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  # shellcheck disable=SC2046
  build/fuzz/fuzz/$target "$corpus" $(seeds_of $target) fuzz/regressions -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build/fuzz/findings/$target- -print_final_stats=1 \
    >"build/fuzz/$target.log" 2>&1 &
  running+=("$! $target")
done
while [ ${#running[@]} -gt 0 ]; do settle; done
[ "$failed" = 0 ] || exit 1
echo "fuzz: $total inputs in all"
