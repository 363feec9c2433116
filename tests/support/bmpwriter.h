// Writes plain 24-bit bottom-up bitmaps for tests that need a file on disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace testsupport {

inline std::string Bmp24(const platform::Picture& picture) {
  const int32_t w = picture.Width(), h = picture.Height();
  const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t data = stride * static_cast<uint32_t>(h);
  std::string out;
  auto u16 = [&](uint32_t v) { out.push_back(char(v & 0xFF)); out.push_back(char((v >> 8) & 0xFF)); };
  auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
  out += "BM";
  u32(54 + data); u32(0); u32(54);
  u32(40); u32(static_cast<uint32_t>(w)); u32(static_cast<uint32_t>(h)); u16(1); u16(24);
  u32(0); u32(data); u32(2835); u32(2835); u32(0); u32(0);
  std::vector<platform::TColor> row(static_cast<size_t>(w > 0 ? w : 0));
  for (int32_t y = h - 1; y >= 0; --y) {
    if (w > 0) picture.CopyRow(y, row.data());
    for (int32_t x = 0; x < w; ++x) {
      platform::TColor c = row[static_cast<size_t>(x)];
      out.push_back(char((c >> 16) & 0xFF));
      out.push_back(char((c >> 8) & 0xFF));
      out.push_back(char(c & 0xFF));
    }
    out.append(stride - static_cast<uint32_t>(w) * 3, '\0');
  }
  return out;
}

}  // namespace testsupport
