// The header of a BMP file, read and checked before any pixel is.
#pragma once
#include <cstdint>
#include <vector>

#include "image/bmp/reader.h"
#include "image/picture.h"

namespace image::bmp {

// The compressions of the info header.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiJpeg = 4;
constexpr uint32_t kBiPng = 5;
constexpr uint32_t kBiAlphaBitfields = 6;

// One colour channel of a bit-field pixel: where it sits and how it widens
// to 8 bits.
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  unsigned bits = 0;
  std::vector<uint8_t> scale;  // value -> 8 bits, for channels of up to 16 bits

  void Set(uint32_t m);
  uint32_t Get(uint32_t pixel) const {
    uint32_t v = (pixel & mask) >> shift;
    if (bits == 8) return v;
    if (bits <= 16) return scale[v];
    uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint32_t>((uint64_t{v} * 255u + max / 2) / max);
  }
};

struct Header {
  int32_t width = 0;
  int32_t height = 0;  // always positive here
  bool top_down = false;
  unsigned bit_count = 0;
  uint32_t compression = kBiRgb;
  uint32_t masks[3] = {};    // red, green, blue, for 16 and 32 bits a pixel
  Channel channels[3];       // the same, as channels
  uint32_t alpha_mask = 0;   // of 16 and 32 bits a pixel; 0: no alpha channel declared
  Channel alpha;             // the same, as a channel
  uint32_t x_per_metre = 0, y_per_metre = 0;  // 0: no resolution stored
  TColor palette[256] = {};  // black beyond the file's entries
  uint64_t stride = 0;       // bytes a stored row takes, with its padding

  bool Rle() const { return compression == kBiRle8 || compression == kBiRle4; }
  // The picture row (row 0 at the top) of the file's row `file_row`.
  int32_t RowFor(int32_t file_row) const { return top_down ? file_row : height - 1 - file_row; }
  // The colour of a 16- or 32-bit pixel of bit fields.
  TColor FromBits(uint32_t v) const {
    return channels[0].Get(v) | (channels[1].Get(v) << 8) | (channels[2].Get(v) << 16);
  }
  // The opacity of a 16- or 32-bit pixel, 0 to 255, where alpha_mask is set.
  uint32_t OpacityOf(uint32_t v) const { return alpha.Get(v); }
};

// Reads the file header, the info header, the bit-field masks and the
// palette, and checks the place and size of the pixel data against the file
// and the picture's size (CheckPictureSize, with max_pixels); leaves `in` at
// the first byte of the pixel data. Raises EInvalidGraphic or
// EPictureTooLarge.
Header ReadHeader(Reader& in, uint64_t max_pixels);

}  // namespace image::bmp
