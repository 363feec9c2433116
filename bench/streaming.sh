#!/usr/bin/env bash
# Peak memory and time of conversions whose output is large against their
# input: the records stream into the output file, so the peak should stay
# within the 1-bit mask + 40 MiB whatever the output's size. A benchmark: it
# asserts nothing, it prints a table.
#   bash bench/streaming.sh             the native converter
#   BENCH_WIN32=1 bash bench/streaming.sh   also vesmark-convert.exe under Wine (peak of the Wine process)
#   BENCH_HUGE=1 bash bench/streaming.sh    also the 65536 x 32768 RLE4 picture (40 GB written)
# Each picture is written by this script, byte for byte (the RLE ones are a
# few bytes of codes; ImageMagick cannot write them), and kept in build/bench-data.
# Needs: GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"

# bmp FILE WIDTH HEIGHT BITS COMPRESSION PALETTE_ENTRIES: writes the headers
# and a palette of black then white; the pixel data is appended by the caller.
header() {
  perl -e '
    my ($w, $h, $bits, $comp, $colours, $data) = @ARGV;
    my $off = 14 + 40 + 4 * $colours;
    print "BM", pack("VvvV", $off + $data, 0, 0, $off);
    print pack("VVVvvVVVVVV", 40, $w, $h, 1, $bits, $comp, $data, 2835, 2835, $colours, 0);
    print pack("V", 0x000000);
    print pack("V", 0xFFFFFF) for 2 .. $colours;' "$@"
}

# All dark, 2 x 16,777,216: no codes but the end of the bitmap, and the
# pixels it leaves out are index 0, black.
rle8_tall() {
  local f=$work/rle8-2x16777216.bmp
  [ -f "$f" ] || { header 2 16777216 8 1 1 2; printf '\0\1'; } >"$f"
  echo "$f"
}
# Vertical stripes one pixel wide, alternately black and white, in RLE4: one
# code of two colours for every 254 pixels, the same codes for every row.
rle4_stripes() {  # rle4_stripes WIDTH HEIGHT
  local w=$1 h=$2 f=$work/rle4-stripes-$1x$2.bmp
  if [ ! -f "$f" ]; then
    local rowfile=$work/row.$$
    perl -e 'my $w = shift; my $out = "";
      while ($w > 0) { my $n = $w > 254 ? 254 : $w; $out .= pack("CC", $n, 0x01); $w -= $n; }
      print $out, "\0\0";' "$w" >"$rowfile"
    local rowbytes
    rowbytes=$(stat -c %s "$rowfile")
    { header "$w" "$h" 4 2 2 $((rowbytes * h + 2));
      perl -e 'my ($file, $h) = @ARGV; open my $r, "<:raw", $file; local $/; my $row = <$r>;
        print $row for 1 .. $h; print "\0\1";' "$rowfile" "$h"; } >"$f"
    rm -f "$rowfile"
  fi
  echo "$f"
}
# 8000 x 8000 of two-pixel runs: black black white white ..., 1-bit.
two_pixel_runs() {
  local f=$work/runs2-8000.bmp
  [ -f "$f" ] || { header 8000 8000 1 0 2 $((1000 * 8000));
    perl -e 'print "\x33" x 1000 for 1 .. 8000;'; } >"$f"
  echo "$f"
}
# A 4000 x 4000 dithered ramp, as bench/compare.sh makes it.
dither4000() {
  local f=$work/dither4000.bmp
  [ -f "$f" ] || /usr/bin/convert -size 4000x4000 gradient:white-black -rotate 90 -dither FloydSteinberg \
    -monochrome -type TrueColor "BMP3:$f"
  echo "$f"
}

# mask_mib WIDTH HEIGHT: the converter's 1-bit mask, whole 64-bit words a row.
mask_mib() { perl -e 'printf "%.1f", int(($ARGV[0] + 63) / 64) * 8 * $ARGV[1] / 1048576' "$1" "$2"; }

# run LABEL WIDTH HEIGHT FILE ARGS...: one conversion, its wall time and peak.
printf '| %-44s | %10s | %9s | %9s | %12s | %s |\n' picture "output MB" "seconds" "peak MiB" "budget MiB" holds
printf '|%s|%s|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..46})" ------------: -----------: -----------: --------------: ------
run() {
  local label=$1 w=$2 h=$3 f=$4 out=$5
  shift 5
  local t0 t1 peak size budget
  rm -f "$out"
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.out" "$@" >/dev/null
  t1=$(date +%s%N)
  peak=$(tail -1 "$work/time.out")
  size=$(stat -c %s "$out")
  budget=$(perl -e "printf '%.1f', $(mask_mib "$w" "$h") + 40")
  printf '| %-44s | %10.1f | %9.2f | %9.1f | %12s | %s |\n' "$label" "$(perl -e "print $size / 1e6")" \
    "$(perl -e "print (($t1 - $t0) / 1e9)")" "$(perl -e "print $peak / 1024")" "$budget" \
    "$(perl -e "print $peak / 1024 <= $budget ? 'yes' : 'no'")"
  rm -f "$out" "$work"/*.svg
}

tall=$(rle8_tall)
stripes=$(rle4_stripes 16384 4096)
runs=$(two_pixel_runs)
dither=$(dither4000)
o=$work/out.pcb
run "RLE8 2 x 16777216, all dark" 2 16777216 "$tall" "$o" "$conv" "$tall" -o "$o" --quiet
run "the same with --preview --stats" 2 16777216 "$tall" "$o" "$conv" "$tall" -o "$o" --quiet --preview "$work/p.svg" --stats
run "RLE4 stripes 16384 x 4096" 16384 4096 "$stripes" "$o" "$conv" "$stripes" -o "$o" --quiet
run "4000 x 4000 dither" 4000 4000 "$dither" "$o" "$conv" "$dither" -o "$o" --quiet
run "8000 x 8000 two-pixel runs" 8000 8000 "$runs" "$o" "$conv" "$runs" -o "$o" --quiet
run "8000 x 8000 two-pixel runs, --stats" 8000 8000 "$runs" "$o" "$conv" "$runs" -o "$o" --quiet --stats
if [ "${BENCH_HUGE:-0}" = 1 ]; then
  huge=$(rle4_stripes 65536 32768)
  run "RLE4 stripes 65536 x 32768" 65536 32768 "$huge" "$o" "$conv" "$huge" -o "$o" --quiet
fi
if [ "${BENCH_WIN32:-0}" = 1 ]; then
  prepare_win32
  # The peak of the process that runs the program: Wine's preloader becomes it.
  run "Windows build: RLE8 2 x 16777216" 2 16777216 "$tall" "$o" wine "$exe" "$tall" -o "$o" --quiet
  run "Windows build: the same with --preview --stats" 2 16777216 "$tall" "$o" wine "$exe" "$tall" -o "$o" --quiet \
    --preview "$work/p.svg" --stats
  run "Windows build: RLE4 stripes 16384 x 4096" 16384 4096 "$stripes" "$o" wine "$exe" "$stripes" -o "$o" --quiet
  run "Windows build: 8000 x 8000 two-pixel runs" 8000 8000 "$runs" "$o" wine "$exe" "$runs" -o "$o" --quiet
fi

# The 8000 x 8000 runs against writing a file of the same size with cat.
size=$("$conv" "$runs" -o "$o" --quiet --stats | awk '/file:/ {print $2}')
head -c "$size" /dev/zero >"$work/same-size.bin"
t0=$(date +%s%N); "$conv" "$runs" -o "$o" --quiet; t1=$(date +%s%N)
rm -f "$work/copy.bin"
t2=$(date +%s%N); cat "$work/same-size.bin" >"$work/copy.bin"; sync -f "$work/copy.bin"; t3=$(date +%s%N)
echo
echo "8000 x 8000 two-pixel runs: $size bytes in $(perl -e "printf '%.2f', ($t1 - $t0) / 1e9") s;" \
  "cat of as many bytes (and sync): $(perl -e "printf '%.2f', ($t3 - $t2) / 1e9") s;" \
  "ratio $(perl -e "printf '%.2f', ($t1 - $t0) / ($t3 - $t2)")"
rm -f "$work/same-size.bin" "$work/copy.bin" "$o"
