// JPEG pictures, read through the system's JPEG decoder: libjpeg-turbo where
// the program is built against it (libjpeg.cpp), the Windows Imaging
// Component on Windows. Both builds turn the picture upright by its EXIF
// orientation (exif.h, image/orientation.h) and CMYK into RGB by CmykToRgb,
// so that they deliver the same rows for the same file.
#pragma once
#include <cstdint>

#include "image/picture.h"
#include "image/rowsink.h"
#include "platform/source.h"

namespace image::jpeg {

// Decodes a whole JPEG file (baseline or progressive; grey, YCbCr, RGB, CMYK
// or YCCK) and delivers its rows to `sink` upright: the orientation of its
// EXIF block applied, width and height swapped for orientations 5 to 8. The
// rows come as colours (or as dark bits where the sink asks for them); a JPEG
// has no transparency. A JFIF resolution in dots an inch or a centimetre goes
// to sink.Resolution first (PixelsPerMetre), turned with the picture. Width x
// height is checked against max_pixels and kMaxPictureSide before anything in
// proportion to them is allocated. Raises EInvalidGraphic ("JPEG image is not valid", with the reason as its
// detail), EPictureTooLarge or EOutOfMemory.
void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels);

// A JFIF density (unit 1: dots an inch, 2: dots a centimetre) in pixels a
// metre, rounded to the nearest; 0 for unit 0 (an aspect ratio only), another
// unit, or a density of 0.
constexpr uint32_t PixelsPerMetre(unsigned unit, unsigned density) {
  if (unit == 1) return (density * 20000u + 254u) / 508u;  // an inch is 0.0254 m
  if (unit == 2) return density * 100u;
  return 0;
}

// A progressive file may hold any number of scans, each of which costs a pass
// over the whole picture's coefficients: a few dozen bytes can make hours of
// work. Real files have at most a few dozen; both readers refuse more.
constexpr int kMaxScans = 500;
constexpr char kTooManyScans[] = "more than 500 scans";

// The error of a file that is no valid JPEG, with `reason` as its detail.
[[noreturn]] void Fail(const char* reason);

// One ink as the file stores it, 0 to 255; `inverted` for the files with an
// Adobe marker (APP14), which store 255 for no ink and 0 for full ink.
constexpr unsigned Ink(unsigned stored, bool inverted) { return inverted ? 255 - stored : stored; }

// CMYK inks (0 none, 255 full) into RGB, the same rule in every build and
// without a colour profile: each of red, green and blue is what its opposite
// ink and black leave of the light, (255 - C) x (255 - K) / 255 for red,
// rounded to the nearest.
constexpr TColor CmykToRgb(unsigned c, unsigned m, unsigned y, unsigned k) {
  auto left = [k](unsigned ink) { return ((255 - ink) * (255 - k) + 127) / 255; };
  return RGB(left(c), left(m), left(y));
}

}  // namespace image::jpeg
