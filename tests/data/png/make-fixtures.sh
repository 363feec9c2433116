#!/bin/sh
# Regenerates the PNG fixtures of tests/image/png_test.cpp and
# tests/cli/cli_artwork_test.cpp and, beside each NAME.png, NAME.rgba: its
# pixels as ImageMagick decodes them, 8-bit R,G,B,A per pixel, top row first
# (16-bit samples reduced as (v * 255 + 32767) / 65535). Every colour type
# and bit depth of the format, interlaced files, tRNS of each kind, and files
# with colour-space chunks, which change nothing about the stored samples.
# ImageMagick writes what it can; what it will not write in a given form
# (tRNS for grey and RGB, colour-space chunks, a file ending after its image
# data) is put together by the Python part below. Each file's header is
# checked, so a newer ImageMagick that picks another form fails loudly.
# Needs ImageMagick 6 (/usr/bin/convert, not a stand-in) and python3.
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 13 x 7: odd width, so every bit depth pads its rows; red, green and blue
# ramps whose sums cross the dark threshold of 480 in several places.
$C -size 13x7 xc: -channel R -fx 'i/12' -channel G -fx 'j/6' -channel B -fx '((i+2*j)%5)/4' +channel "$T/src.png"
$C "$T/src.png" -alpha set -channel A -fx '(i+1)/13' +channel "$T/alpha.png"
$C "$T/src.png" -colorspace Gray "$T/grey.png"
$C "$T/grey.png" -alpha set -channel A -fx '(j*13+i)%7/6' +channel "$T/grey-alpha.png"

rm -f ./*.png ./*.rgba
P="-define png:exclude-chunks=date,time"
$C "$T/grey.png" $P -threshold 50% -define png:bit-depth=1 -define png:color-type=0 grey-1.png
$C "$T/grey.png" $P -depth 2 -define png:bit-depth=2 -define png:color-type=0 grey-2.png
$C "$T/grey.png" $P -depth 4 -define png:bit-depth=4 -define png:color-type=0 grey-4.png
$C "$T/grey.png" $P -depth 8 -define png:bit-depth=8 -define png:color-type=0 grey-8.png
$C "$T/grey.png" $P -depth 16 -define png:bit-depth=16 -define png:color-type=0 grey-16.png
$C "$T/grey-alpha.png" $P -depth 8 -define png:bit-depth=8 -define png:color-type=4 grey-alpha-8.png
$C "$T/grey-alpha.png" $P -depth 16 -define png:bit-depth=16 -define png:color-type=4 grey-alpha-16.png
$C "$T/src.png" $P -colors 2 -define png:bit-depth=1 -define png:color-type=3 PNG8:palette-1.png
$C "$T/src.png" $P -colors 4 -define png:bit-depth=2 -define png:color-type=3 PNG8:palette-2.png
$C "$T/src.png" $P -colors 12 -define png:bit-depth=4 -define png:color-type=3 PNG8:palette-4.png
$C "$T/src.png" $P -colors 40 -define png:bit-depth=8 -define png:color-type=3 PNG8:palette-8.png
$C "$T/src.png" $P -depth 8 -define png:color-type=2 rgb-8.png
$C "$T/src.png" $P -depth 16 -define png:color-type=2 rgb-16.png
$C "$T/alpha.png" $P -depth 8 -define png:color-type=6 rgba-8.png
$C "$T/alpha.png" $P -depth 16 -define png:color-type=6 rgba-16.png
# An icon as it often comes: black shapes on a background that is black too,
# but transparent.
$C -size 13x7 xc:'rgba(0,0,0,0)' -fill 'rgba(0,0,0,1)' -draw 'rectangle 2,1 5,5' -draw 'point 9,3' \
  -fill 'rgba(40,40,40,0.45)' -draw 'rectangle 7,5 12,6' $P -define png:color-type=6 rgba-black-transparent.png
# A palette whose entries carry alpha (tRNS), with 8 and 2 bits a pixel.
$C "$T/alpha.png" $P -colors 40 -define png:bit-depth=8 -define png:color-type=3 PNG8:palette-8-trns.png
$C "$T/alpha.png" $P -colors 4 -define png:bit-depth=2 -define png:color-type=3 PNG8:palette-2-trns.png
# Adam7 interlacing, for the packed and the wide forms.
$C "$T/grey.png" $P -threshold 50% -define png:bit-depth=1 -define png:color-type=0 -interlace PNG grey-1-interlaced.png
$C "$T/src.png" $P -colors 4 -define png:bit-depth=2 -define png:color-type=3 -interlace PNG PNG8:palette-2-interlaced.png
$C "$T/alpha.png" $P -depth 8 -define png:color-type=6 -interlace PNG rgba-8-interlaced.png
$C "$T/src.png" $P -depth 16 -define png:color-type=2 -interlace PNG rgb-16-interlaced.png
# The resolution a file stores: 600 pixels per inch (pHYs, 23622 a metre).
$C "$T/src.png" $P -depth 8 -define png:color-type=2 -units PixelsPerInch -density 600 rgb-8-600dpi.png

$C grey-8.png -depth 8 "gray:$T/grey-8.gray"
$C grey-16.png -depth 16 -endian MSB "gray:$T/grey-16.gray"
$C rgb-8.png -depth 8 "rgb:$T/rgb-8.rgb"
python3 - "$T" <<'PY'
import struct, sys, zlib

def chunks(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos, out = 8, []
    while pos < len(data):
        n, kind = struct.unpack_from('>I4s', data, pos)
        out.append((kind, data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    return out

def png(parts):
    out = b'\x89PNG\r\n\x1a\n'
    for kind, body in parts:
        out += struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    return out

def with_colour_space(name, extra, new_name):
    """The file with its own colour-space chunks replaced by `extra`, which
    go right after IHDR, where the format wants them."""
    parts = [p for p in chunks(open(name, 'rb').read()) if p[0] not in (b'gAMA', b'cHRM', b'sRGB', b'iCCP')]
    parts[1:1] = extra
    open(new_name, 'wb').write(png(parts))

def recolour(name, new_name, ihdr_type, trns):
    """The same file with another colour type in IHDR and a tRNS chunk: only
    for grey and RGB, whose samples tRNS leaves where they are."""
    parts = chunks(open(name, 'rb').read())
    out = []
    for kind, body in parts:
        if kind in (b'tRNS', b'bKGD'):
            continue
        if kind == b'IHDR':
            assert body[9] == ihdr_type, (name, body[9])
        if kind == b'IDAT' and not any(k == b'tRNS' for k, _ in out):
            out.append((b'tRNS', trns))
        out.append((kind, body))
    open(new_name, 'wb').write(png(out))

# tRNS for grey (one grey level transparent) and RGB (one colour): the
# samples of row 0, column 4 (grey) and column 6 (RGB), as ImageMagick reads
# them, and one level of 2-bit grey.
grey8 = open(sys.argv[1] + '/grey-8.gray', 'rb').read()
grey16 = open(sys.argv[1] + '/grey-16.gray', 'rb').read()
rgb8 = open(sys.argv[1] + '/rgb-8.rgb', 'rb').read()
recolour('grey-8.png', 'grey-8-trns.png', 0, struct.pack('>H', grey8[4]))
recolour('grey-16.png', 'grey-16-trns.png', 0, grey16[8:10])
# Packed grey: level 1 of 0 to 3 (85 widened) transparent.
recolour('grey-2.png', 'grey-2-trns.png', 0, struct.pack('>H', 1))
recolour('rgb-8.png', 'rgb-8-trns.png', 2, b''.join(struct.pack('>H', v) for v in rgb8[3 * 6:3 * 7]))

# Colour-space chunks that ask a viewer to correct the colours: gamma 1/5,
# odd primaries and an ICC profile (a bare header without tags, which the
# format accepts); an sRGB intent with its gamma. The samples stay as stored.
gama = (b'gAMA', struct.pack('>I', 20000))
chrm = (b'cHRM', struct.pack('>8I', 31270, 32900, 70000, 30000, 20000, 70000, 10000, 1000))
profile = bytearray(132)
struct.pack_into('>I', profile, 0, 132)
struct.pack_into('>I', profile, 8, 0x02100000)
profile[12:24] = b'mntrRGB XYZ '
profile[36:40] = b'acsp'
struct.pack_into('>3I', profile, 68, 0xF6D6, 0x10000, 0xD32D)  # D50
iccp = (b'iCCP', b'odd\0\0' + zlib.compress(bytes(profile)))
srgb = [(b'sRGB', bytes([0])), (b'gAMA', struct.pack('>I', 45455))]
with_colour_space('rgb-8.png', [gama, chrm, iccp], 'rgb-8-gamma-iccp.png')
with_colour_space('palette-8.png', srgb, 'palette-8-gamma-srgb.png')

# A file that ends right after its image data: no IEND. Viewers show it;
# ImageMagick does not, so its pixels are those of rgb-8.png.
parts = chunks(open('rgb-8.png', 'rb').read())
data = png([p for p in parts if p[0] != b'IEND'])
open('rgb-8-no-iend.png', 'wb').write(data)

# Every file: the colour type, bit depth and interlacing its name says.
expect = {'grey': 0, 'rgb': 2, 'palette': 3, 'grey-alpha': 4, 'rgba': 6}
import glob, re
for name in sorted(glob.glob('*.png')):
    ihdr = chunks(open(name, 'rb').read())[0][1]
    w, h, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', ihdr)
    m = re.match(r'(grey-alpha|grey|rgba|rgb|palette)-(\d+|black)', name)
    assert (w, h) == (13, 7), name
    assert ctype == expect[m.group(1)], (name, ctype)
    assert depth == (8 if m.group(2) == 'black' else int(m.group(2))), (name, depth)
    assert interlace == ('interlaced' in name), name
    has_trns = any(k == b'tRNS' for k, _ in chunks(open(name, 'rb').read()))
    assert has_trns == ('trns' in name), (name, has_trns)
PY

# ImageMagick's own 8-bit output of a 16-bit file rounds down; the samples it
# reads at 16 bits are reduced here by the rule instead.
for f in ./*.png; do
  [ "$f" = ./rgb-8-no-iend.png ] && continue
  case "$f" in
    *-16*) $C "$f" -depth 16 -endian MSB "rgba:$T/wide.rgba"
           python3 -c 'import sys, struct
d = open(sys.argv[1], "rb").read()
v = struct.unpack(">%dH" % (len(d) // 2), d)
open(sys.argv[2], "wb").write(bytes((x * 255 + 32767) // 65535 for x in v))' "$T/wide.rgba" "${f%.png}.rgba" ;;
    *) $C "$f" -depth 8 "rgba:${f%.png}.rgba" ;;
  esac
done
cp rgb-8.rgba rgb-8-no-iend.rgba
