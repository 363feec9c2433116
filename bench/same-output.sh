#!/usr/bin/env bash
# Checks that vesmark-convert of this tree writes the same bytes as that of
# another revision (default: main) for the benchmark pictures, other bit
# depths made from them, and several option sets (also the converter's own
# threshold and polarity). Not a test: it prints the comparisons that differ
# and how many it made.
#   bash bench/same-output.sh [revision]
# Exits 1 when any differs. Needs ImageMagick (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
rev=${1:-main}
work=${BENCH_DIR:-$PWD/build/bench-data}
mkdir -p "$work"
logo 1000 "$work/logo1000.bmp"
dither 4000 "$work/dither4000.bmp"
tmp=$(mktemp -d)
trap 'git worktree remove --force "$tmp/src" >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
jobs=${VESMARK_JOBS:-6}

cmake --preset native >/dev/null
quietly cmake --build --preset native -j "$jobs" --target vesmark-convert
new=$PWD/build/native/cli/vesmark-convert
git worktree add --detach "$tmp/src" "$rev" >/dev/null 2>&1
cmake -S "$tmp/src" -B "$tmp/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
quietly cmake --build "$tmp/build" -j "$jobs" --target vesmark-convert
old=$tmp/build/cli/vesmark-convert

pics=$tmp/pics
mkdir -p "$pics"
cp "$work/logo1000.bmp" "$work/dither4000.bmp" samples/logo.bmp "$pics/"
/usr/bin/convert -size 1001x555 plasma:fractal -type TrueColor "BMP3:$pics/plasma24.bmp"
/usr/bin/convert "$pics/plasma24.bmp" -alpha on -type TrueColorAlpha "BMP:$pics/plasma32.bmp"
/usr/bin/convert "$pics/plasma24.bmp" -colors 200 -compress None -type Palette "BMP3:$pics/plasma8.bmp"
/usr/bin/convert "$pics/plasma24.bmp" -colors 16 -compress None -type Palette "BMP3:$pics/plasma4.bmp"
/usr/bin/convert "$pics/plasma24.bmp" -monochrome -compress None "BMP3:$pics/plasma1.bmp"
/usr/bin/convert "$pics/logo1000.bmp" -type Bilevel "BMP3:$pics/logo1.bmp"
/usr/bin/convert "$pics/logo1000.bmp" -type Palette "BMP3:$pics/logo8rle.bmp"

n=0 differ=0
for f in "$pics"/*.bmp; do
  for opts in "" "--pitch 2" "--pitch 7 --elongate all" "--pitch 3 --elongate none" \
      "--no-vertical-segments --pitch 2" "--layout --format 4.30" "--pitch 10 --no-vertical-segments --elongate all" \
      "--invert" "--threshold 200 --pitch 3" "--threshold 700 --invert --elongate all --pitch 2" \
      "--dpi 400 --pitch 2"; do
    mkdir -p "$tmp/old" "$tmp/new"
    # shellcheck disable=SC2086
    "$old" "$f" -o "$tmp/old/out.pcb" --quiet $opts
    # shellcheck disable=SC2086
    "$new" "$f" -o "$tmp/new/out.pcb" --quiet $opts
    n=$((n + 1))
    cmp -s "$tmp/old/out.pcb" "$tmp/new/out.pcb" || { differ=$((differ + 1)); echo "differs: $(basename "$f") $opts"; }
  done
done
echo "same-output: $n comparisons with $rev, $differ differ"
[ "$differ" -eq 0 ]
