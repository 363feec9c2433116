#!/bin/sh
# Regenerates the GIF fixtures of tests/image/gif_test.cpp and
# tests/cli/cli_readers_test.cpp and, beside each NAME.gif, NAME.rgba: its
# first frame as ImageMagick decodes it, 8-bit R,G,B,A per pixel, top row
# first. Colour tables of 2 to 256 entries, interlacing, a transparent colour,
# GIF87a, an animation (only its first frame counts) and a first frame that
# covers only part of the logical screen (its .rgba put together here: the
# frame at its place, the rest transparent, as a viewer shows it).
# Needs ImageMagick 6 (/usr/bin/convert) and python3.
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 41 x 23, as the JPEG fixtures: ramps that cross the dark threshold.
$C -size 41x23 xc: -channel R -fx 'i/40' -channel G -fx 'j/22' -channel B -fx '((i+2*j)%7)/6' +channel \
  -fill black -draw 'rectangle 2,2 14,5' "$T/src.png"
$C "$T/src.png" -alpha set -channel A -fx '(i+j)%5<2?0:1' +channel "$T/alpha.png"

rm -f ./*.gif ./*.rgba
$C "$T/src.png" -colors 2 palette-2.gif
$C "$T/src.png" -colors 16 palette-16.gif
$C "$T/src.png" -colors 256 palette-256.gif
$C "$T/src.png" -colors 16 -interlace GIF interlaced.gif
$C "$T/alpha.png" -colors 16 transparent.gif
$C "$T/src.png" -colors 16 GIF87:gif87a.gif
$C -delay 20 "$T/src.png" \( "$T/src.png" -negate \) -colors 16 animated.gif
# A 12 x 6 black frame at (9, 4) of a 41 x 23 screen.
$C -size 12x6 xc:black -colors 2 -set page 41x23+9+4 partial-frame.gif
for f in ./*.gif; do
  [ "$f" = ./partial-frame.gif ] && continue
  $C "$f[0]" -depth 8 "rgba:${f%.gif}.rgba"
done

python3 - <<'PY'
import glob, struct
for name in sorted(glob.glob('*.gif')):
    d = open(name, 'rb').read()
    assert d[:6] == (b'GIF87a' if name == 'gif87a.gif' else b'GIF89a'), name
    w, h, flags = struct.unpack_from('<HHB', d, 6)
    assert (w, h) == (41, 23), name
# The partial frame: the screen and the frame's place as intended.
d = open('partial-frame.gif', 'rb').read()
at = d.index(b',')
left, top, fw, fh = struct.unpack_from('<HHHH', d, at + 1)
assert (left, top, fw, fh) == (9, 4, 12, 6), (left, top, fw, fh)
out = bytearray(41 * 23 * 4)  # transparent
for y in range(top, top + fh):
    for x in range(left, left + fw):
        out[4 * (41 * y + x) + 3] = 255  # opaque black
open('partial-frame.rgba', 'wb').write(out)
PY
