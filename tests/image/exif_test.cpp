// The orientation tag of an EXIF block, and the block among a JPEG's segments.
#include "image/jpeg/exif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace image::jpeg {
namespace {

using Bytes = std::vector<uint8_t>;

// An APP1 payload: "Exif\0\0", a TIFF header in the given byte order and a
// first directory of (tag, type, count, value) entries, and whatever `tail`
// the case adds.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};
Bytes Exif(bool big_endian, const std::vector<Entry>& entries, uint32_t ifd_offset = 8) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](uint32_t v) {
    if (big_endian) b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    else b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
  };
  auto u32 = [&](uint32_t v) {
    if (big_endian) u16(v >> 16), u16(v & 0xFFFF);
    else u16(v & 0xFFFF), u16(v >> 16);
  };
  b.insert(b.end(), big_endian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
  u16(42);
  u32(ifd_offset);
  u16(static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    // A SHORT value sits in the first two bytes of the value field.
    if (e.type == 3) u16(e.value), u16(0);
    else u32(e.value);
  }
  u32(0);  // no next directory
  return b;
}

int Orientation(const Bytes& b) { return ExifOrientation(b.data(), b.size()); }

TEST(ExifOrientation, ReadsTheTagInBothByteOrders) {
  for (bool big : {false, true}) {
    for (uint32_t v = 1; v <= 8; ++v) {
      // Among other tags, as cameras write them: make, model, then orientation.
      EXPECT_EQ(Orientation(Exif(big, {{0x010F, 2, 6, 0x100}, {0x0110, 2, 6, 0x108}, {0x0112, 3, 1, v}})),
                static_cast<int>(v))
          << big;
    }
  }
}

TEST(ExifOrientation, AnythingButAPlainTagLeavesThePictureAsStored) {
  Bytes good = Exif(false, {{0x0112, 3, 1, 6}});
  ASSERT_EQ(Orientation(good), 6);
  Bytes xmp(good);
  xmp[0] = 'h';
  Bytes order(good);
  order[6] = 'I', order[7] = 'M';
  Bytes magic(good);
  magic[8] = 43;
  const struct {
    const char* what;
    Bytes block;
  } cases[] = {
      {"no orientation tag", Exif(false, {{0x010F, 2, 6, 0x100}})},
      {"orientation 0", Exif(false, {{0x0112, 3, 1, 0}})},
      {"orientation 9", Exif(true, {{0x0112, 3, 1, 9}})},
      {"a LONG, not a SHORT", Exif(false, {{0x0112, 4, 1, 6}})},
      {"count 0", Exif(false, {{0x0112, 3, 0, 6}})},
      {"not an EXIF block (XMP is APP1 too)", xmp},
      {"no byte order", order},
      {"not 42", magic},
      {"the directory past the end", Exif(false, {{0x0112, 3, 1, 6}}, 0xFFFFFFF0u)},
      {"the directory at the very end", Exif(false, {{0x0112, 3, 1, 6}}, 26)},
      {"cut inside the entry", Bytes(good.begin(), good.end() - 6)},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 10)},
      {"empty", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Orientation(c.block), 1) << c.what;
  // A count that claims more entries than the block holds is not read past its end.
  Bytes many = Exif(false, {{0x0112, 3, 1, 6}});
  many[14] = 0xFF, many[15] = 0xFF;
  EXPECT_EQ(Orientation(many), 1);
}

// A JPEG's first segments: SOI, then each (marker, payload), then SOS.
Bytes Jpeg(const std::vector<std::pair<uint8_t, Bytes>>& segments) {
  Bytes b = {0xFF, 0xD8};
  for (const auto& [marker, payload] : segments) {
    const size_t n = payload.size() + 2;
    b.insert(b.end(), {0xFF, marker, uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), payload.begin(), payload.end());
  }
  b.insert(b.end(), {0xFF, 0xDA, 0, 2});
  return b;
}

TEST(JpegOrientation, FindsTheFirstExifBlockBeforeTheScan) {
  const Bytes exif6 = Exif(true, {{0x0112, 3, 1, 6}});
  const Bytes exif8 = Exif(false, {{0x0112, 3, 1, 8}});
  const Bytes jfif = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  const Bytes xmp = {'h', 't', 't', 'p', ':', '/', '/'};
  auto orientation = [](const Bytes& file) { return JpegOrientation(file.data(), file.size()); };
  EXPECT_EQ(orientation(Jpeg({{0xE1, exif6}})), 6);
  EXPECT_EQ(orientation(Jpeg({{0xE0, jfif}, {0xE1, xmp}, {0xE1, exif8}, {0xE1, exif6}})), 8);
  EXPECT_EQ(orientation(Jpeg({{0xE0, jfif}})), 1);
  // After the first scan nothing counts.
  Bytes late = Jpeg({{0xE0, jfif}});
  const Bytes after = Jpeg({{0xE1, exif6}});
  late.insert(late.end(), after.begin() + 2, after.end());
  EXPECT_EQ(orientation(late), 1);
  // A segment whose length runs past the bytes given.
  Bytes cut = Jpeg({{0xE1, exif6}});
  cut.resize(cut.size() - 10);
  EXPECT_EQ(orientation(cut), 1);
  // Fill bytes before a marker are allowed.
  Bytes filled = Jpeg({{0xE1, exif6}});
  filled.insert(filled.begin() + 2, {0xFF, 0xFF});
  EXPECT_EQ(orientation(filled), 6);
  const Bytes not_jpeg = {'G', 'I', 'F', '8', '9', 'a'};
  EXPECT_EQ(orientation(not_jpeg), 1);
}

}  // namespace
}  // namespace image::jpeg
