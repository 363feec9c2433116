#!/bin/sh
# Regenerates the bitmap fixtures of tests/image/bmp_test.cpp and, beside
# each NAME.bmp, NAME.rgb: its pixels as ImageMagick decodes them, 8-bit
# R,G,B per pixel, top row first. Files ImageMagick cannot write (RLE4,
# deltas, short palettes, masks after a v3 header, v4 headers) are put
# together by the Python part below and decoded by ImageMagick as well.
# Needs ImageMagick 6 (/usr/bin/convert, not a stand-in) and python3.
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 13 x 7: odd width, so every bit count pads its rows.
$C -size 13x7 xc: -channel R -fx 'i/12' -channel G -fx 'j/6' -channel B -fx '((i+2*j)%5)/4' +channel "$T/src.png"
$C "$T/src.png" -alpha set -channel A -fx '(i+1)/13' +channel "$T/alpha.png"

rm -f ./*.bmp ./*.rgb
$C "$T/src.png" -colors 2 -type Palette -compress None BMP3:v3-1bpp.bmp
$C "$T/src.png" -colors 12 -type Palette -compress None BMP3:v3-4bpp.bmp
$C "$T/src.png" -colors 40 -type Palette -compress None BMP3:v3-8bpp.bmp
$C "$T/src.png" -colors 40 -type Palette -compress RLE BMP3:v3-8bpp-rle8.bmp
$C "$T/src.png" -compress None BMP3:v3-24bpp.bmp
$C "$T/src.png" -colors 2 -type Palette BMP2:core-1bpp.bmp
$C "$T/src.png" -colors 12 -type Palette BMP2:core-4bpp.bmp
$C "$T/src.png" -colors 40 -type Palette BMP2:core-8bpp.bmp
$C "$T/src.png" BMP2:core-24bpp.bmp
$C "$T/src.png" -colors 12 -type Palette -compress None BMP:v5-4bpp.bmp
$C "$T/src.png" -colors 40 -type Palette -compress RLE BMP:v5-8bpp-rle8.bmp
$C "$T/src.png" -compress None BMP:v5-24bpp.bmp
$C "$T/src.png" -define bmp:subtype=RGB565 BMP:v5-16bpp-565.bmp
$C "$T/src.png" -define bmp:subtype=RGB555 BMP:v5-16bpp-555.bmp
$C "$T/alpha.png" -define bmp:subtype=ARGB4444 BMP:v5-16bpp-4444.bmp
$C "$T/alpha.png" -define bmp:subtype=ARGB1555 BMP:v5-16bpp-1555.bmp
$C "$T/alpha.png" BMP:v5-32bpp-alpha.bmp

python3 - "$T/src.png" <<'PY'
import struct, subprocess, sys

W, H = 13, 7

def le(fmt, *v): return struct.pack('<' + fmt, *v)

def bmp(info, bits, compression, data, palette=b'', masks=b'', colors_used=0):
    """A file with a BITMAPINFOHEADER (40 bytes) or a longer one."""
    hdr = le('IiiHHIIiiII', 40, W, H, 1, bits, compression, len(data), 2835, 2835, colors_used, 0)
    hdr += info  # the rest of a longer header
    hdr = le('I', len(hdr)) + hdr[4:]
    off = 14 + len(hdr) + len(masks) + len(palette)
    return b'BM' + le('IHHI', off + len(data), 0, 0, off) + hdr + masks + palette + data

def save(name, blob):
    open(name, 'wb').write(blob)

rgb = subprocess.run(['/usr/bin/convert', sys.argv[1], '-depth', '8', 'rgb:-'],
                     check=True, capture_output=True).stdout
px = [[rgb[3 * (y * W + x):3 * (y * W + x) + 3] for x in range(W)] for y in range(H)]

pal16 = b''.join(bytes((b, g, r, 0)) for r, g, b in
                 [(0x20, 0x40, 0x60), (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0),
                  (0, 255, 255), (255, 0, 255), (255, 255, 255), (128, 0, 0), (0, 128, 0),
                  (0, 0, 128), (128, 128, 0), (0, 128, 128), (128, 0, 128), (64, 64, 64), (192, 192, 192)])

# RLE4, bottom row first: encoded runs with two alternating colours, an odd
# absolute run, a delta, a line cut short by end of line, and an early end of
# bitmap. Skipped pixels take palette entry 0.
rle4 = bytes([
    13, 0x12, 0, 0,                                # row 0: 13 pixels 1,2,1,2...
    5, 0x34, 0, 5, 0x56, 0x78, 0x90, 0, 3, 0xAB, 0, 0,  # row 1: run, absolute 5, run 3
    2, 0xFF, 0, 2, 4, 1, 7, 0xCD, 0, 0,             # row 2: 2 px, delta (4,1) -> row 3 x 6, 7 px
    0, 3, 0x12, 0x30, 0, 0,                        # row 4: absolute 3, rest skipped
    1, 0xE0, 0, 1,                                 # row 5: one pixel, then end of bitmap
])
# ImageMagick refuses run-length files shorter than their uncompressed
# pixels, so zeros follow the end of bitmap.
def padded(data, bpp): return data + bytes((W * bpp + 31) // 32 * 4 * H - len(data))
save('crafted-rle4.bmp', bmp(b'', 4, 2, padded(rle4, 4), pal16))

# RLE8 with the same features and an odd absolute run (padded to 16 bits).
rle8 = bytes([
    13, 1, 0, 0,
    4, 2, 0, 3, 5, 6, 7, 0, 6, 9, 0, 0,
    3, 10, 0, 2, 5, 2, 5, 11, 0, 0,
    0, 4, 12, 13, 14, 15, 1, 3, 0, 0,
    0, 1,
])
save('crafted-rle8.bmp', bmp(b'', 8, 1, padded(rle8, 8), pal16, colors_used=16))

# 8 bits per pixel with a palette of 5 colours (biClrUsed 5).
idx = bytes(((x + y) % 5) for y in range(H) for x in range(W + 3))  # rows padded to 16
rows = b''.join(idx[y * 16:y * 16 + 16] for y in range(H))
save('crafted-8bpp-5colors.bmp', bmp(b'', 8, 0, rows, pal16[:20], colors_used=5))

def rows_of(fn, bpp):
    stride = (W * bpp + 31) // 32 * 4
    out = b''
    for y in reversed(range(H)):
        row = b''.join(fn(*px[y][x]) for x in range(W))
        out += row + bytes(stride - len(row))
    return out

# 16 bpp 5-6-5 with BI_BITFIELDS, the masks following a 40-byte header.
d565 = rows_of(lambda r, g, b: le('H', (r >> 3) << 11 | (g >> 2) << 5 | b >> 3), 16)
save('crafted-v3-565-masks.bmp', bmp(b'', 16, 3, d565, masks=le('III', 0xF800, 0x07E0, 0x001F)))
# 16 bpp BI_RGB: 5-5-5.
d555 = rows_of(lambda r, g, b: le('H', (r >> 3) << 10 | (g >> 3) << 5 | b >> 3), 16)
save('crafted-v3-16bpp-rgb.bmp', bmp(b'', 16, 0, d555))
# 32 bpp 10-10-10 bit fields (blue low), two bits unused.
d101010 = rows_of(lambda r, g, b: le('I', (r * 4 + r // 64) << 20 | (g * 4 + g // 64) << 10 | (b * 4 + b // 64)), 32)
save('crafted-v3-32bpp-101010.bmp', bmp(b'', 32, 3, d101010, masks=le('III', 0x3FF00000, 0xFFC00, 0x3FF)))
# 32 bpp BI_RGB, the fourth byte is not alpha.
d32 = rows_of(lambda r, g, b: bytes((b, g, r, 0x5A)), 32)
save('crafted-v3-32bpp-rgb.bmp', bmp(b'', 32, 0, d32))
# BITMAPV4HEADER (108 bytes): masks inside, colour space "sRGB", no gamma.
v4 = le('IIII', 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + b'BGRs' + bytes(36 + 12)
save('crafted-v4-32bpp.bmp', bmp(v4, 32, 3, rows_of(lambda r, g, b: bytes((b, g, r, 0xFF)), 32)))
PY

for f in ./*.bmp; do
  $C "$f" -depth 8 "rgb:${f%.bmp}.rgb"
done

# Bit-field channels narrower or wider than 8 bits: Windows widens a value v
# of an n-bit channel to (v * 255 + max / 2) / max, max = 2^n - 1.
# ImageMagick shifts or repeats the bits instead, so for these files the
# expected pixels are computed here by that rule, after checking that
# ImageMagick read the same channel values.
python3 - ./*.bmp <<'PY'
import struct, sys

for name in sys.argv[1:]:
    f = open(name, 'rb').read()
    offset, hsize, w, h, _, bpp, comp = struct.unpack_from('<I I i i H H I', f, 10)
    if hsize == 12 or bpp not in (16, 32) or (bpp == 32 and comp == 0):
        continue
    masks = struct.unpack_from('<III', f, 54) if comp in (3, 6) else (0x7C00, 0x3E0, 0x1F)
    chans = []
    for m in masks:
        shift = (m & -m).bit_length() - 1
        chans.append((m, shift, bin(m).count('1')))
    if all(bits == 8 for _, _, bits in chans):
        continue
    rgb_name = name[:-4] + '.rgb'
    im = open(rgb_name, 'rb').read()
    stride = (w * bpp + 31) // 32 * 4
    out = bytearray()
    for y in range(abs(h)):
        row = offset + (h - 1 - y if h > 0 else y) * stride
        for x in range(w):
            v = struct.unpack_from('<H' if bpp == 16 else '<I', f, row + x * bpp // 8)[0]
            for m, shift, bits in chans:
                c = (v & m) >> shift
                mx = (1 << bits) - 1
                e = (c * 255 + mx // 2) // mx
                got = im[len(out)]
                ok = (got >> (8 - bits)) == c if bits < 8 else abs(got - e) <= 1
                assert ok, (name, x, y, c, bits, got)
                out.append(e)
    open(rgb_name, 'wb').write(bytes(out))
PY
