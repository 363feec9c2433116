// Writes plain 24-bit bottom-up bitmaps for tests that need a file on disk.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/picture.h"

namespace testsupport {

// A bitmap of width x height pixels, each of colour(column, row), row 0 at the top.
inline std::string Bmp24(int32_t width, int32_t height, const std::function<image::TColor(int, int)>& colour) {
  const int32_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t data = stride * static_cast<uint32_t>(h);
  std::string out;
  auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)); out.push_back(char((v >> 8) & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  out += "BM";
  u32(54 + data); u32(0); u32(54);
  u32(40); u32(static_cast<uint32_t>(width)); u32(static_cast<uint32_t>(height)); u16(1); u16(24);
  u32(0); u32(data); u32(2835); u32(2835); u32(0); u32(0);
  for (int32_t y = h - 1; y >= 0; --y) {
    for (int32_t x = 0; x < w; ++x) {
      const image::TColor c = colour(x, y);
      out.push_back(char((c >> 16) & 0xFF));  // blue, green, red
      out.push_back(char((c >> 8) & 0xFF));
      out.push_back(char(c & 0xFF));
    }
    out.append(stride - static_cast<uint32_t>(w) * 3, '\0');
  }
  return out;
}

inline std::string Bmp24(const image::Picture& picture) {
  std::vector<image::TColor> row(static_cast<size_t>(picture.Width() > 0 ? picture.Width() : 0));
  int32_t row_read = -1;
  return Bmp24(picture.Width(), picture.Height(), [&](int x, int y) {
    if (y != row_read) {
      picture.CopyRow(y, row.data());
      row_read = y;
    }
    return row[static_cast<size_t>(x)];
  });
}

// A run-length (RLE8) bitmap of width x height pixels in a few bytes: one
// black pixel at the bottom left, and white everywhere else (the pixels after
// the end of the data take palette entry 0, white).
inline std::string Rle8OneDarkPixel(int32_t width, int32_t height) {
  std::string out;
  auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)); out.push_back(char((v >> 8) & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  const std::string data("\x01\x01\x00\x01", 4);  // one pixel of entry 1, then the end of the bitmap
  out += "BM";
  u32(54 + 8 + static_cast<uint32_t>(data.size())); u32(0); u32(54 + 8);
  u32(40); u32(static_cast<uint32_t>(width)); u32(static_cast<uint32_t>(height)); u16(1); u16(8);
  u32(1); u32(static_cast<uint32_t>(data.size())); u32(2835); u32(2835); u32(2); u32(0);
  u32(0xFFFFFF); u32(0x000000);
  return out + data;
}

}  // namespace testsupport

namespace testsupport {

// A top-down 32-bit bitmap with a v5 header that declares an alpha channel:
// bits 24-31 of each colour are its opacity (255 opaque).
inline std::string Bmp32Alpha(int32_t w, int32_t h, const std::vector<image::TColor>& pixels) {
  std::string out;
  auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)); out.push_back(char((v >> 8) & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  const uint32_t data = static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4;
  out += "BM";
  u32(14 + 124 + data); u32(0); u32(14 + 124);
  u32(124); u32(static_cast<uint32_t>(w)); u32(static_cast<uint32_t>(-h)); u16(1); u16(32);
  u32(3); u32(data); u32(2835); u32(2835); u32(0); u32(0);
  u32(0x00FF0000); u32(0x0000FF00); u32(0x000000FF); u32(0xFF000000);  // red, green, blue, alpha
  out += "BGRs";
  out.append(124 - 60, '\0');
  for (image::TColor c : pixels) {
    out.push_back(char((c >> 16) & 0xFF));
    out.push_back(char((c >> 8) & 0xFF));
    out.push_back(char(c & 0xFF));
    out.push_back(char(c >> 24));
  }
  return out;
}

}  // namespace testsupport
