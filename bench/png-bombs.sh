#!/usr/bin/env bash
# Hostile PNG files too large for the test command: the wall time, the peak
# memory and the outcome of converting each. A benchmark: it asserts nothing,
# it prints a table.
#   bash bench/png-bombs.sh                   the native converter
#   BENCH_WIN32=1 bash bench/png-bombs.sh     also vesmark-convert.exe under Wine
#   BENCH_HUGE=1 bash bench/png-bombs.sh      also 5 GiB after the end (a sparse file)
# The pictures (kept in build/bench-data/png-bombs):
#   one pixel whose image data goes on to inflate to 4 GiB of zeros (4.2 MB);
#   a 684-byte picture followed by 1 GiB of zeros after its end (sparse);
#   RGBA 32768 x 32769 of zeros, whose row bytes times height pass 2^32 (4 MB);
#   the same file of one pixel with its image data cut off after 64 MiB (for
#   the time a conversion that reads all of it would take).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/common.sh
prepare vesmark-convert
work=$data/png-bombs
mkdir -p "$work"

python3 - "$work" <<'EOF'
import os, struct, sys, zlib
work = sys.argv[1]
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)
def head(w, h, depth, colour):
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, depth, colour, 0, 0, 0))
def zeros_stream(total):  # a zlib stream of `total` zero bytes, made piece by piece
    c = zlib.compressobj(9)
    piece = bytes(1 << 26)
    out = []
    while total:
        n = min(total, len(piece))
        out.append(c.compress(piece[:n]))
        total -= n
    out.append(c.flush())
    return b''.join(out)
def write(name, make):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        data = make()
        with open(path + '.part', 'wb') as f:
            f.write(data)
        os.rename(path + '.part', path)
# One white RGB pixel, its row first, then 4 GiB more zeros in the same stream.
def one_pixel_bomb(total):
    c = zlib.compressobj(9)
    data = [c.compress(b'\0\xff\xff\xff')]
    piece = bytes(1 << 26)
    left = total
    while left:
        n = min(left, len(piece))
        data.append(c.compress(piece[:n]))
        left -= n
    data.append(c.flush())
    return head(1, 1, 8, 2) + chunk(b'IDAT', b''.join(data)) + chunk(b'IEND', b'')
write('one-pixel-4gib.png', lambda: one_pixel_bomb(4 << 30))
write('one-pixel-64mib.png', lambda: one_pixel_bomb(64 << 20))
# A small picture: 16 x 16 grey stripes, padded with a text chunk to 684 bytes.
def small():
    rows = b''.join(b'\0' + bytes(255 if (x // 4) % 2 else 0 for x in range(16)) for _ in range(16))
    body = head(16, 16, 8, 0) + chunk(b'IDAT', zlib.compress(rows, 9))
    end = chunk(b'IEND', b'')
    pad = 684 - len(body) - len(end) - 12 - 8
    return body + chunk(b'tEXt', b'Comment\0' + b'x' * pad) + end
write('small.png', small)
write('rgba-32768x32769.png',
      lambda: head(32768, 32769, 8, 6) + chunk(b'IDAT', zeros_stream(32769 * (1 + 4 * 32768))) + chunk(b'IEND', b''))
EOF
small=$work/small.png
after_end() {  # after_end GiB: the small picture, then that many GiB of zeros (sparse)
  local f=$work/small-then-$1gib.png
  if [ ! -f "$f" ]; then
    cp "$small" "$f"
    truncate -s $(($(stat -c %s "$small") + ($1 << 30))) "$f"
  fi
  echo "$f"
}

printf '| %-52s | %9s | %9s | %s\n' picture seconds "peak MiB" outcome
printf '|%s|%s|%s|%s\n' "$(printf -- '-%.0s' {1..54})" -----------: -----------: --------
run() {  # run LABEL FILE COMMAND...
  local label=$1 f=$2 t0 t1 outcome
  shift 2
  rm -f "$work/out.pcb"
  t0=$(date +%s%N)
  outcome=$(/usr/bin/time -f '%M' -o "$work/time.out" "$@" "$f" -o "$work/out.pcb" 2>&1 | head -n 1) || true
  t1=$(date +%s%N)
  printf '| %-52s | %9.2f | %9.1f | %s\n' "$label" "$(perl -e "print (($t1 - $t0) / 1e9)")" \
    "$(perl -e "print $(tail -n 1 "$work/time.out") / 1024")" "$outcome"
}
cases() {  # cases PREFIX COMMAND...
  local p=$1
  shift
  run "${p}one pixel, 4 GiB more image data" "$work/one-pixel-4gib.png" "$@"
  run "${p}one pixel, 64 MiB more image data" "$work/one-pixel-64mib.png" "$@"
  run "${p}684 bytes, then 1 GiB of zeros" "$(after_end 1)" "$@"
  [ "${BENCH_HUGE:-0}" = 1 ] && run "${p}684 bytes, then 5 GiB of zeros" "$(after_end 5)" "$@"
  run "${p}RGBA 32768 x 32769" "$work/rgba-32768x32769.png" "$@"
}
cases "" "$conv"
if [ "${BENCH_WIN32:-0}" = 1 ]; then
  prepare_win32
  # The peak of the process that runs the program: Wine's preloader becomes it.
  cases "Windows build: " wine "$exe"
fi
rm -f "$work/out.pcb" "$work/time.out"
