#!/usr/bin/env bash
# The memory --despeckle takes beside the mask: it should stay within the
# mask plus a few MiB whatever the picture. A benchmark: it asserts nothing,
# it prints a table.
#   bash bench/smallgroups.sh             the masks in memory, and one picture end to end
#   BENCH_HUGE=1 bash bench/smallgroups.sh   also the 46340 x 46340 checkerboard end to end
#                                          (nothing is removed, so it writes about 35 GB)
# The pictures are written by this script (1-bit grey PNG, a few hundred KB)
# and kept in build/bench-data. Needs: GNU time (VESMARK_BENCH=1 scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert smallgroups_peak
work=$data
mkdir -p "$work"
peak_tool=$PWD/build/native/bench/smallgroups_peak

# png FILE SIZE checkerboard|dots: a 1-bit grey PNG, black the motif.
png() {
  [ -f "$1" ] && return
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, size, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
row_bytes = (size + 7) // 8
def chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
def row(y):
    # Black (0) at the motif's pixels: every other column, shifted on odd rows
    # for the checkerboard; on even rows only for the dots.
    if kind == "dots" and y % 2:
        return b"\xff" * row_bytes
    return (b"\x55" if y % 2 == 0 else b"\xaa") * row_bytes
z = zlib.compressobj(9)
with open(path + ".part", "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 1, 0, 0, 0, 0)))
    data = b"".join(z.compress(b"\0" + row(y)) for y in range(size)) + z.flush()
    f.write(chunk(b"IDAT", data) + chunk(b"IEND", b""))
import os
os.rename(path + ".part", path)
PY
}

describe_machine
echo
echo "Despeckle alone, on a mask made in memory (the process's peak before and after it):"
# The last one removes a group of 8,000,000 pixels: what that takes grows
# with the group, which is smaller than the number asked for.
for args in "checkerboard 30000 2" "checkerboard 46340 2" "dots 46340 2" "checkerboard 4000 8000001"; do
  "${pin[@]}" "$peak_tool" $args
done

echo
echo "The converter end to end (GNU time's peak):"
printf '| %-48s | %9s | %9s | %9s |\n' run seconds "peak MiB" "mask MiB"
printf '|%s|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..50})" ----------- ----------- -----------
end_to_end() {  # LABEL SIZE FILE ARGS...
  local label=$1 size=$2 file=$3 t0 t1 kib
  shift 3
  t0=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.out" "${pin[@]}" "$conv" "$file" -o "$work/despeckle-out.pcb" -q "$@"
  t1=$(date +%s%N)
  kib=$(tail -1 "$work/time.out")
  printf '| %-48s | %9.1f | %9.1f | %9.1f |\n' "$label" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print (b - a) / 1e9 }')" \
    "$(mib "$kib")" "$(awk -v s="$size" 'BEGIN { print int((s + 63) / 64) * 8 * s / 1048576 }')"
  rm -f "$work/despeckle-out.pcb"
}
png "$work/dots-46340.png" 46340 dots
end_to_end "dots 46340 x 46340, --despeckle 2 (all removed)" 46340 "$work/dots-46340.png" --despeckle 2
if [ -n "${BENCH_HUGE:-}" ]; then
  png "$work/checkerboard-46340.png" 46340 checkerboard
  end_to_end "checkerboard 46340 x 46340, --despeckle 2" 46340 "$work/checkerboard-46340.png" --despeckle 2
  end_to_end "checkerboard 46340 x 46340, without" 46340 "$work/checkerboard-46340.png"
fi
