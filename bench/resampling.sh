#!/usr/bin/env bash
# Time and peak memory of resampling where one side grows and the other
# shrinks a lot: pictures whose resolutions across and down differ, converted
# with --dpi file. The shrinking side is averaged before the other is
# interpolated, so neither should cost more than the rows streaming through.
# A benchmark: it asserts nothing, it prints a table.
#   bash bench/resampling.sh
# Each picture is written by this script (1-bit BMP, every other column dark)
# and kept in build/bench-data.
# Needs: GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert
work=$data
mkdir -p "$work"

# columns WIDTH HEIGHT X_PER_METRE Y_PER_METRE: a 1-bit picture whose even
# columns are black and odd ones white, with that resolution; prints its name.
columns() {
  local f=$work/columns-$1x$2-$3-$4.bmp
  [ -f "$f" ] || perl -e '
    my ($w, $h, $xpm, $ypm) = @ARGV;
    my $stride = int(($w + 31) / 32) * 4;
    my $row = ("\x55" x int(($w + 7) / 8)) . ("\0" x ($stride - int(($w + 7) / 8)));
    my $data = $stride * $h;
    print "BM", pack("VvvV", 62 + $data, 0, 0, 62);
    print pack("VVVvvVVVVVV", 40, $w, $h, 1, 1, 0, $data, $xpm, $ypm, 2, 0);
    print pack("V", 0x000000), pack("V", 0xFFFFFF);
    print $row for 1 .. $h;' "$@" >"$f"
  echo "$f"
}

o=$work/out.pcb
printf '| %-26s | %9s | %9s | %s |\n' picture seconds "peak MiB" result
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..28})" ----------: ----------: --------
run() {
  local label=$1 f=$2 t0 t1 result
  rm -f "$o"
  t0=$(date +%s%N)
  result=$(/usr/bin/time -f '%M' -o "$work/time.out" "$conv" "$f" -o "$o" --pitch 10 --dpi file 2>/dev/null |
    sed 's/, to .*//')
  t1=$(date +%s%N)
  printf '| %-26s | %9.2f | %9.1f | %s |\n' "$label" "$(perl -e "print (($t1 - $t0) / 1e9)")" \
    "$(perl -e "print $(tail -1 "$work/time.out") / 1024")" "$result"
}

run "1600000 x 2 to 3 x 20" "$(columns 1600000 2 2000000000 394)"
run "1 x 60000 to 984 x 1" "$(columns 1 60000 4 2000000000)"
run "20000 x 200 to 10 x 1999" "$(columns 20000 200 7874016 394)"
rm -f "$o"
