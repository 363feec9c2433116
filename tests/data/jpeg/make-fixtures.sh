#!/bin/sh
# Regenerates the JPEG fixtures of tests/image/jpeg_test.cpp and
# tests/cli/cli_readers_test.cpp and, beside each NAME.jpg, NAME.bmp: the
# picture as libjpeg-turbo's own djpeg writes it as a BMP, turned upright by
# ImageMagick where the file's EXIF block says so (-flop, -rotate, -flip,
# -transpose, -transverse: each orientation as its own operation, on the
# BMP, which loses nothing). Baseline with and without chroma subsampling,
# progressive, grey, Adobe's CMYK, restart markers, a resolution, and the
# eight orientations set by exiftool.
# Needs ImageMagick 6 (/usr/bin/convert), djpeg and cjpeg
# (libjpeg-turbo-progs), exiftool (libimage-exiftool-perl) and python3.
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# 41 x 23: not a whole number of 8- or 16-pixel blocks either way; ramps
# whose sums cross the dark threshold of 480 in several places, and a dark
# bar near the top left, so that every turn of the picture shows.
$C -size 41x23 xc: -channel R -fx 'i/40' -channel G -fx 'j/22' -channel B -fx '((i+2*j)%7)/6' +channel \
  -fill black -draw 'rectangle 2,2 14,5' "$T/src.png"

rm -f ./*.jpg ./*.bmp
$C "$T/src.png" -strip -sampling-factor 1x1 -quality 92 baseline-444.jpg
$C "$T/src.png" -strip -sampling-factor 2x2 -quality 85 baseline-420.jpg
$C "$T/src.png" -strip -sampling-factor 2x1 -quality 75 -interlace JPEG progressive-422.jpg
$C "$T/src.png" -strip -colorspace Gray -quality 90 grey.jpg
$C "$T/src.png" -strip -colorspace CMYK -quality 95 cmyk-adobe.jpg
$C "$T/src.png" -strip -depth 8 "ppm:$T/src.ppm"
cjpeg -quality 80 -restart 2B -outfile restart.jpg "$T/src.ppm"
$C "$T/src.png" -strip -quality 90 -units PixelsPerInch -density 300 density-300dpi.jpg
for f in ./*.jpg; do djpeg -bmp -outfile "${f%.jpg}.bmp" "$f"; done

# The eight orientations: the baseline picture with only the tag changed.
for n in 1 2 3 4 5 6 7 8; do
  cp baseline-444.jpg "orientation-$n.jpg"
  exiftool -q -overwrite_original -n "-Orientation=$n" "orientation-$n.jpg"
done
set -- "" -flop "-rotate 180" -flip -transpose "-rotate 90" -transverse "-rotate 270"
n=1
for turn in "$@"; do
  djpeg -bmp -outfile "$T/stored.bmp" "orientation-$n.jpg"
  # shellcheck disable=SC2086
  $C "$T/stored.bmp" $turn -type TrueColor "BMP3:orientation-$n.bmp"
  n=$((n + 1))
done

# Every file: the kind of frame, components and markers its name says.
python3 - <<'PY'
import glob, struct
def segments(data):
    assert data[:2] == b'\xff\xd8'
    pos, out = 2, []
    while pos < len(data):
        assert data[pos] == 0xFF, pos
        marker = data[pos + 1]
        n = struct.unpack_from('>H', data, pos + 2)[0]
        out.append((marker, data[pos + 4:pos + 2 + n]))
        if marker == 0xDA:
            break
        pos += 2 + n
    return out
for name in sorted(glob.glob('*.jpg')):
    segs = segments(open(name, 'rb').read())
    markers = [m for m, _ in segs]
    sof = [(m, b) for m, b in segs if m in (0xC0, 0xC1, 0xC2)][0]
    components = sof[1][5]
    assert (sof[0] == 0xC2) == name.startswith('progressive'), name
    assert components == (1 if name.startswith('grey') else 4 if name.startswith('cmyk') else 3), name
    assert (0xEE in markers) == name.startswith('cmyk-adobe'), name  # Adobe's APP14
    assert (0xDD in markers) == name.startswith('restart'), name     # a restart interval
    exif = [b for m, b in segs if m == 0xE1 and b.startswith(b'Exif\0\0')]
    assert bool(exif) == name.startswith('orientation'), name
PY
