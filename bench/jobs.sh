#!/usr/bin/env bash
# Batches side by side: one vesmark-convert run over 500 copies of the
# 1000 x 1000 logo of bench/compare.sh, at -j 1, 2, 4 and the number of
# processors, with the speed-up against -j 1. A benchmark: it asserts nothing.
#   bash bench/jobs.sh [runs]            (default 5; medians from hyperfine, one warm-up run)
#   BENCH_CPUS=0-3 bash bench/jobs.sh    everything on these processors only (taskset); the number
#                                        of processors is then theirs
#   BENCH_COPIES=100 bash bench/jobs.sh  another batch size
# Target: a speed-up of at least 0.7 x N for N up to 4 processors.
# Needs: imagemagick, GNU time, hyperfine (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
copies=${BENCH_COPIES:-500}
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"

logo 1000 "$work/logo1000.bmp"
batch=$work/batch
if [ "$(find "$batch/in" -name '*.bmp' 2>/dev/null | wc -l)" != "$copies" ] ||
   ! cmp -s "$batch/in/logo1.bmp" "$work/logo1000.bmp"; then
  rm -rf "$batch"
  mkdir -p "$batch/in"
  for ((i = 1; i <= copies; i++)); do cp "$work/logo1000.bmp" "$batch/in/logo$i.bmp"; done
  sync  # the copies on the disk before anything is timed
fi
mkdir -p "$batch/out"
cat "$batch"/in/*.bmp >/dev/null  # into the page cache
inputs=("$batch"/in/*.bmp)

procs=$("${pin[@]}" nproc)  # nproc counts the processors the process may use
levels=$(printf '%s\n' 1 2 4 "$procs" | sort -un)

# Where the outputs go: the disk, replacing the files of the run before
# (a batch run again) or into an empty folder (a first run), and memory
# (/dev/shm, where saving's flush to the disk costs nothing) for the
# computation alone.
shm=/dev/shm/vesmark-bench-$$
trap 'rm -rf "$shm"' EXIT
dests=("replacing:$batch/out" "empty:$batch/fresh")
[ -d /dev/shm ] && dests+=("memory:$shm/out")

describe_machine
echo "timing: $(command -v hyperfine >/dev/null && hyperfine --version || echo 'date +%s%N'), $runs runs each;" \
  "$copies copies of logo1000.bmp ($(($(stat -c %s "$work/logo1000.bmp") / 1024)) KiB), one process, -o a folder, --quiet;" \
  "processors: $procs"
echo
printf '%-10s %5s %9s %8s %9s %18s %9s %9s\n' outputs "-j" "median s" "files/s" "speed-up" "target" "CPU s" "peak MiB"
summary=()
for d in "${dests[@]}"; do
  kind=${d%%:*} out=${d#*:}
  mkdir -p "$out"
  prepare=
  # The folder of the run before is moved aside, not removed: removing 500
  # files just before the run would load the disk's journal it is timed on.
  [ "$kind" = empty ] && prepare="mv '$out' '$out.old.'\$(date +%s%N) && mkdir '$out'"
  t1=
  for n in $levels; do
    t=$(wall "$runs" "$conv" "${inputs[@]}" -o "$out" --quiet -j "$n")
    m=$(peak "$conv" "${inputs[@]}" -o "$out" --quiet -j "$n")
    [ -n "$t1" ] || t1=$t
    speedup=$(ratio "$t1" "$t")
    target=
    if [ "$n" -gt 1 ] && [ "$n" -le 4 ]; then
      want=$(awk -v n="$n" 'BEGIN { printf "%.1f", 0.7 * n }')
      target=">= $want: $(verdict "$want" "$speedup")"
      summary+=("$kind, -j $n: speed-up $speedup (target >= $want: $(verdict "$want" "$speedup"))")
    fi
    printf '%-10s %5s %9.3f %8.0f %9s %18s %9s %9s\n' "$kind" "$n" "$t" \
      "$(awk -v t="$t" -v c="$copies" 'BEGIN { print c / t }')" "$speedup" "$target" "$(cpu)" "$(mib "$m")"
  done
  prepare=
  rm -rf "$out".old.*
done
echo
printf '%s\n' "${summary[@]}"
# The outputs side by side are those of one at a time.
rm -rf "$batch/one" && mkdir -p "$batch/one"
"${pin[@]}" "$conv" "${inputs[@]}" -o "$batch/one" --quiet -j 1
if diff -rq "$batch/one" "$batch/out" >/dev/null; then
  echo "the files of the last run are those of -j 1: yes"
else
  echo "the files of the last run are those of -j 1: NO"
fi
