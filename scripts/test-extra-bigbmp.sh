#!/usr/bin/env bash
# The command-line converter on a 30000 x 30000 1-bit bitmap (900 M pixels,
# a 113 MB file): it must convert it, natively within its memory budget (the
# 1-bit mask, 113 MB, plus 40 MiB), and as the Windows build under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/quietly.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/big.bmp" <<'PY'
import struct, sys
w = h = 30000
stride = (w + 31) // 32 * 4
offset = 14 + 40 + 8
with open(sys.argv[1], "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", offset + stride * h, 0, 0, offset))
    f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, stride * h, 2835, 2835, 2, 2))
    f.write(bytes([255, 255, 255, 0, 0, 0, 0, 0]))  # index 0 white, 1 black
    white = bytes(stride)
    # A dark square of 1000 x 1000 pixels at columns 8000..8999, rows (from the top) 20000..20999.
    square = bytearray(stride)
    for x in range(8000, 9000):
        square[x // 8] |= 0x80 >> (x % 8)
    square = bytes(square)
    for y in range(h - 1, -1, -1):  # bottom-up
        f.write(square if 20000 <= y < 21000 else white)
PY
expect="Wrote 1000 segments, board 762.0000 by 762.0000 mm, to"
quietly cmake --build --preset native --target vesmark-convert
/usr/bin/time -f '%M' -o "$work/rss" build/native/cli/vesmark-convert "$work/big.bmp" -o "$work/big.pcb" >"$work/out"
grep -q "^$expect" "$work/out" || { echo "bigbmp: unexpected output: $(cat "$work/out")" >&2; exit 1; }
rss_kib=$(tail -n 1 "$work/rss")
budget_kib=$(( (30000 * 3752 + 40 * 1024 * 1024) / 1024 ))
echo "bigbmp: native peak memory $((rss_kib / 1024)) MiB (budget $((budget_kib / 1024)) MiB)"
[ "$rss_kib" -le "$budget_kib" ] || { echo "bigbmp: over the memory budget" >&2; exit 1; }
if [ -x build/win32/cli/vesmark-convert.exe ]; then
  mkdir -p "$work/win"
  build/win32/wine-run.sh build/win32/cli/vesmark-convert.exe "$work/big.bmp" -o "$work/win/big.pcb" >"$work/out-win"
  grep -q "^$expect" "$work/out-win" || { echo "bigbmp: unexpected output under Wine: $(cat "$work/out-win")" >&2; exit 1; }
  cmp "$work/big.pcb" "$work/win/big.pcb"
  echo "bigbmp: the Windows build under Wine writes the same file"
fi
