#!/usr/bin/env bash
# The window program under Wine against the Windows converter under Wine, on
# the 8000 x 8000 logo of bench/compare.sh. A benchmark: it asserts nothing.
#   bash bench/window.sh [runs]        (default 5; medians)
# Prints, from window_bench.exe (one process, the real main window): opening
# the picture with its first paint and saving it through the menu commands,
# against cli::ConvertFile on the same picture and settings; the parts of the
# window's work; what a repaint of a damaged part draws. Then the whole
# vesmark-convert.exe process under Wine (hyperfine, Wine's server kept
# running), and the window's open + save against it.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
work=${BENCH_DIR:-$PWD/build/bench-data}
[ -f "$work/logo8000.bmp" ] || { echo "run bench/compare.sh first (it makes $work/logo8000.bmp)" >&2; exit 1; }
cmake --preset win32 >/dev/null
cmake --build --preset win32 --target window_bench vesmark-convert >/dev/null
mkdir -p "$work/wine/cli"
prefix=$PWD/build/win32/wineprefix
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<EOF
set -euo pipefail
cd "$PWD"
wineserver -p 2>/dev/null || true
build/win32/wine-run.sh build/win32/bench/window_bench.exe '$(winpath "$work/logo8000.bmp")' '$(winpath "$work/wine")' $runs \
  | tee "$work/window_bench.out"
wine build/win32/cli/vesmark-convert.exe --version >/dev/null 2>&1
hyperfine -N --style none --warmup 2 --runs $((runs > 10 ? runs : 10)) --export-csv "$work/hyperfine-wine.csv" \
  "wine build/win32/cli/vesmark-convert.exe $work/logo8000.bmp -o $work/wine/cli/logo8000.pcb --quiet" \
  >/dev/null 2>>"$work/hyperfine.log"
EOF
scripts/with-display.sh "$prefix" bash "$inner"
cli_s=$(awk -F, 'NR == 2 {print $(NF - 4)}' "$work/hyperfine-wine.csv")
window_ms=$(sed -n 's/.*together \([0-9.]*\) ms.*/\1/p' "$work/window_bench.out")
echo
awk -v w="$window_ms" -v c="$cli_s" 'BEGIN {
  printf "vesmark-convert.exe under Wine, whole process: %.1f ms (median)\n", c * 1000
  printf "window open + save / that: %.3f (target <= 1.5: %s)\n", w / (c * 1000), (w / (c * 1000) <= 1.5 ? "holds" : "MISSED")
}'
