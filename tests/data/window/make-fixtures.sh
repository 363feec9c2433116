#!/bin/sh
# Regenerates the pictures of the window tests (tests/ui): a logo of
# 480 x 320 pixels, larger than the window's least size, so that the window
# takes the picture's size. logo.png: transparent, its hidden pixels black
# (as many icons are saved), shapes opaque black, white and red, and a band
# 45 % opaque; logo.jpg: a photo of it, stored turned a quarter anticlockwise
# with the EXIF orientation 6 that turns it upright (320 x 480 stored,
# 480 x 320 shown); logo.gif: the logo with one transparent colour;
# logo-damaged.png: logo.png cut off inside its image data.
# Needs ImageMagick 6 (/usr/bin/convert) and exiftool (libimage-exiftool-perl).
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

$C -size 480x320 xc:'rgba(0,0,0,0)' -fill black -draw 'circle 140,160 140,40' \
  -fill 'rgba(255,255,255,1)' -draw 'circle 140,160 140,100' \
  -fill black -draw 'rectangle 280,60 440,140' -fill red -draw 'rectangle 300,160 420,180' -fill 'rgba(0,0,0,0.45)' -draw 'rectangle 280,200 440,260' \
  "$T/logo.png"
$C "$T/logo.png" -define png:exclude-chunks=date,time -define png:color-type=6 -depth 8 logo.png
$C "$T/logo.png" -background white -flatten -rotate -90 -strip -quality 90 logo.jpg
exiftool -q -overwrite_original -n -Orientation=6 logo.jpg
$C "$T/logo.png" -channel A -threshold 50% +channel logo.gif
head -c $(($(stat -c %s logo.png) * 2 / 3)) logo.png >logo-damaged.png
