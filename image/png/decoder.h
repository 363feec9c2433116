// PNG pictures, read through the system's PNG decoder: libpng where the
// program is built against it, the Windows Imaging Component on Windows.
// Both give the samples as the file stores them (no gamma or colour-space
// correction), 16-bit samples reduced to 8 bits by one rule, so the two
// builds deliver the same rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

#include "image/delivery.h"
#include "image/picture.h"
#include "image/rowsink.h"
#include "platform/byteorder.h"
#include "platform/source.h"

namespace image::png {

// A 16-bit sample as 8 bits, rounded to the nearest: an 8-bit value v widened
// as v * 257 comes back as v.
constexpr uint8_t Reduce16(uint32_t v) { return static_cast<uint8_t>((v * 255 + 32767) / 65535); }

// The file's numbers: most significant byte first.
using platform::Be16;
using platform::Be32;

// What the image header (IHDR) says.
struct Header {
  int32_t width = 0;
  int32_t height = 0;
  unsigned bit_depth = 0;
  unsigned colour_type = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  bool interlaced = false;
};

// Whether a pHYs chunk's pixels per metre count: both above 0 and, as every
// number of the format, at most 2^31 - 1. Both builds apply this one rule.
constexpr bool IsResolution(uint32_t x_per_metre, uint32_t y_per_metre) {
  return x_per_metre && y_per_metre && x_per_metre <= 0x7FFFFFFFu && y_per_metre <= 0x7FFFFFFFu;
}

// The signature and the image header: the first kHeadBytes of the file.
constexpr size_t kHeadBytes = 8 + 8 + 13 + 4;
// Checks them and the picture's size (CheckPictureSize, with max_pixels)
// before anything is allocated. Raises EInvalidGraphic ("PNG image is not
// valid", with the reason) or EPictureTooLarge.
Header ReadHead(const uint8_t* head, size_t size, uint64_t max_pixels);

// An interlaced picture is held whole, in the file's own sample format,
// before its first row can be delivered; at most this many bytes.
constexpr uint64_t kMaxInterlacedBytes = uint64_t{1} << 30;

// The stored rows the image data inflates to (those of each pass of an
// interlaced picture, a pass without pixels having none), and their bytes,
// each row with its filter byte.
struct StoredData {
  uint64_t rows = 0;
  uint64_t bytes = 0;
};
StoredData StoredRows(const Header& h);

// Once the last row is decoded, a reader reads at most this many more bytes
// of the file, for the end of the image data and its checks. Image data that
// goes on past the picture (a few megabytes may inflate to gigabytes) is not
// read further, nor anything after it.
constexpr uint64_t kTailBytes = uint64_t{64} << 10;

// Why a palette picture is refused whose pixel names an entry the palette
// does not have: the format calls it an error, and the builds would show it
// in different colours.
constexpr char kIndexPastPalette[] = "a pixel's colour index lies past the end of the palette";

// Decodes a whole PNG file and delivers its rows to `sink`, row 0 first:
// pictures with an alpha channel or tRNS through AlphaRow when the sink takes
// alpha, the others (and every picture for a sink that does not) as colours
// or dark bits. The resolution of a pHYs chunk in metres goes to
// sink.Resolution first. Raises EInvalidGraphic ("PNG image is not valid"),
// EPictureTooLarge or EOutOfMemory.
void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels);

[[noreturn]] void Fail(const char* reason);

// The reading itself, one per build (libpng.cpp, wic.cpp); Decode runs it and
// turns a failed allocation into EOutOfMemory.
void DecodeWithSystem(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels);

}  // namespace image::png
