#!/usr/bin/env bash
# Time and peak memory of resampling where one side grows and the other
# shrinks a lot: pictures whose resolutions across and down differ, converted
# with --dpi file. The shrinking side is averaged before the other is
# interpolated, so neither should cost more than the rows streaming through.
# Also pictures one or two pixels thin and very long, enlarged ten times
# (--dpi 100 at pitch 1) or shrunk to a few pixels: what is kept for each new
# pixel is the new row alone, and nothing is kept for each source column (the
# columns one all dark, whose board is a few segments, shows the resampling
# alone; the other also writes millions of segments).
# A benchmark: it asserts nothing, it prints a table.
#   bash bench/resampling.sh
#   BENCH_WIN32=1 bash bench/resampling.sh   (the thin ones also with the Windows build, under Wine)
# Each picture is written by this script (1-bit BMP, every other column dark)
# and kept in build/bench-data.
# Needs: GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"

# columns WIDTH HEIGHT X_PER_METRE Y_PER_METRE [BYTE]: a 1-bit picture whose
# even columns are black and odd ones white (BYTE 55, hex; 00 all black),
# with that resolution; prints its name.
columns() {
  local f=$work/columns-$1x$2-$3-$4${5:+-$5}.bmp
  [ -f "$f" ] || perl -e '
    my ($w, $h, $xpm, $ypm, $byte) = @ARGV;
    my $stride = int(($w + 31) / 32) * 4;
    my $row = (chr(hex($byte // "55")) x int(($w + 7) / 8)) . ("\0" x ($stride - int(($w + 7) / 8)));
    my $data = $stride * $h;
    print "BM", pack("VvvV", 62 + $data, 0, 0, 62);
    print pack("VVVvvVVVVVV", 40, $w, $h, 1, 1, 0, $data, $xpm, $ypm, 2, 0);
    print pack("V", 0x000000), pack("V", 0xFFFFFF);
    print $row for 1 .. $h;' "$@" >"$f"
  echo "$f"
}

o=$work/out.pcb
printf '| %-53s | %9s | %9s | %s |\n' picture seconds "peak MiB" result
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..55})" ----------: ----------: --------
# run LABEL PICTURE [OPTION...]: the program in $prog, by default with
# --pitch 10 --dpi file; the result is its success line or its message.
prog=("$conv")
run() {
  local label=$1 f=$2 t0 t1 result
  shift 2
  [ $# -gt 0 ] || set -- --pitch 10 --dpi file
  rm -f "$o"
  t0=$(date +%s%N)
  result=$(/usr/bin/time -f '%M' -o "$work/time.out" "${prog[@]}" "$f" -o "$o" "$@" 2>&1 |
    grep -v ': note: ' | sed 's/, to .*//' || true)
  t1=$(date +%s%N)
  printf '| %-53s | %9.2f | %9.1f | %s |\n' "$label" "$(perl -e "print (($t1 - $t0) / 1e9)")" \
    "$(perl -e "print $(tail -1 "$work/time.out") / 1024")" "$result"
}

run "1600000 x 2 to 3 x 20" "$(columns 1600000 2 2000000000 394)"
run "1 x 60000 to 984 x 1" "$(columns 1 60000 4 2000000000)"
run "20000 x 200 to 10 x 1999" "$(columns 20000 200 7874016 394)"
thin() {
  run "${1}1677721 x 2 to 16777210 x 20, all dark" "$(columns 1677721 2 3937 3937 00)" --dpi 100
  run "${1}1677721 x 2 to 16777210 x 20" "$(columns 1677721 2 3937 3937)" --dpi 100
  run "${1}2 x 400000 to 20 x 4000000, all dark" "$(columns 2 400000 3937 3937 00)" --dpi 100
  run "${1}16777215 x 2 to 787 x 1" "$(columns 16777215 2 3937 3937)" --width 20
}
thin ""
if [ "${BENCH_WIN32:-0}" = 1 ]; then
  prepare_win32
  # The peak of the process that runs the program: Wine's preloader becomes it.
  prog=(wine "$exe")
  thin "Windows build: "
fi
rm -f "$o"
