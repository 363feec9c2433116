#include "image/png/decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "image/load.h"
#include "image/picture.h"
#include "image/rowkernels.h"
#include "support/fixtures.h"
#include "support/largest_allocation.h"
#include "support/rowcollector.h"

namespace image::png {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;

const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/png/";

using Collector = testsupport::RowCollector;

void DecodeBytes(const Bytes& file, RowSink& sink, uint64_t max_pixels = kMaxMaskPixels) {
  platform::MemorySource source(file.data(), file.size());
  png::Decode(source, sink, max_pixels);
}

// Gives a few bytes per call, as a slow pipe would.
class TrickleSource : public platform::ByteSource {
 public:
  explicit TrickleSource(const Bytes& data) : data_(data) {}
  uint64_t Size() const override { return data_.size(); }
  size_t Read(void* buffer, size_t n) override {
    n = std::min({n, data_.size() - pos_, size_t{5}});
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& data_;
  size_t pos_ = 0;
};

std::vector<std::string> FixtureNames() { return testsupport::FixtureNames(kFixtures, ".png"); }

bool HasAlpha(const std::string& name) {
  return name.find("alpha") != std::string::npos || name.find("trns") != std::string::npos ||
         name.rfind("rgba", 0) == 0;
}

class FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, DecodesTheSamePixelsAsImageMagick) {
  const std::string& name = GetParam();
  const Bytes file = ReadFileBytes(kFixtures + name + ".png");
  const Bytes expected = ReadFileBytes(kFixtures + name + ".rgba");
  Collector sink;
  DecodeBytes(file, sink);
  EXPECT_EQ(sink.begins, 1);
  EXPECT_EQ(sink.width, 13);
  EXPECT_EQ(sink.height, 7);
  EXPECT_TRUE(sink.EveryRowOnce());
  EXPECT_TRUE(std::is_sorted(sink.order.begin(), sink.order.end()));
  if (HasAlpha(name)) {
    EXPECT_EQ(sink.Rgba(), expected);
    EXPECT_EQ(sink.ways.front(), "alpha");
  } else {
    // Opaque pictures come as plain colours: ImageMagick's alpha is 255 throughout.
    Bytes rgb0 = expected;
    for (size_t i = 3; i < rgb0.size(); i += 4) {
      EXPECT_EQ(rgb0[i], 255) << i;
      rgb0[i] = 0;
    }
    EXPECT_EQ(sink.Rgba(), rgb0);
    EXPECT_EQ(sink.ways.front(), "row");
  }

  // The same through a source that returns a few bytes per call.
  Collector trickled;
  TrickleSource source(file);
  png::Decode(source, trickled, kMaxMaskPixels);
  EXPECT_EQ(trickled.pixels, sink.pixels);
}

TEST_P(FixtureTest, WithoutAlphaGivesTheColoursAlone) {
  const Bytes file = ReadFileBytes(kFixtures + GetParam() + ".png");
  const Bytes expected = ReadFileBytes(kFixtures + GetParam() + ".rgba");
  Collector sink(false);
  DecodeBytes(file, sink);
  ASSERT_TRUE(sink.EveryRowOnce());
  for (size_t i = 0; i < sink.pixels.size(); ++i)
    EXPECT_EQ(sink.pixels[i], RGB(expected[4 * i], expected[4 * i + 1], expected[4 * i + 2])) << i;
  EXPECT_EQ(std::count(sink.ways.begin(), sink.ways.end(), "row"), 7);
}

TEST_P(FixtureTest, DarkRowsAreTheBitsOfTheColours) {
  const Bytes file = ReadFileBytes(kFixtures + GetParam() + ".png");
  for (int limit : {0, 300, 480, 765}) {
    SCOPED_TRACE(limit);
    Collector colours(false), dark(false, limit);
    DecodeBytes(file, colours);
    DecodeBytes(file, dark);
    ASSERT_TRUE(dark.EveryRowOnce());
    EXPECT_EQ(std::count(dark.ways.begin(), dark.ways.end(), "dark"), 7);
    std::vector<uint64_t> bits(dark.bits.size());
    for (int32_t y = 0; y < 7; ++y)
      DarkBitsOfColours(colours.pixels.data() + 13 * y, 13, DarkRule{limit, false}, bits.data() + dark.words * static_cast<size_t>(y));
    EXPECT_EQ(dark.bits, bits);
  }
  // A sink that takes alpha still gets the bits of an opaque picture.
  Collector both(true, 480);
  DecodeBytes(file, both);
  EXPECT_EQ(both.ways.front(), HasAlpha(GetParam()) ? "alpha" : "dark");
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(FixtureNames()),
                         testsupport::FixtureTestName);

TEST(FixtureFolder, HoldsEveryKind) {
  // Guards the parameterized tests above against an empty or thinned folder.
  const std::vector<std::string> names = FixtureNames();
  for (const char* name : {"grey-1", "grey-2", "grey-4", "grey-8", "grey-16", "grey-alpha-8", "grey-alpha-16",
                           "palette-1", "palette-2", "palette-4", "palette-8", "palette-8-trns", "rgb-8", "rgb-16",
                           "rgba-8", "rgba-16", "rgba-8-interlaced", "grey-8-trns", "rgb-8-trns"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << kFixtures << name;
}

TEST(Transparency, BlackTransparentPixelsCarryAlphaZero) {
  Collector sink;
  DecodeBytes(ReadFileBytes(kFixtures + "rgba-black-transparent.png"), sink);
  EXPECT_EQ(sink.pixels[0], 0x00000000u);                // background: black, transparent
  EXPECT_EQ(sink.pixels[13 * 1 + 2], 0xFF000000u);       // the square: black, opaque
  EXPECT_EQ(sink.pixels[13 * 5 + 7] >> 24, 115u);        // the bar: 45 % opaque
}

TEST(Transparency, TrnsMakesOneStoredValueTransparent) {
  // grey-8-trns: the grey of row 0, column 4; rgb-8-trns: the colour of row 0, column 6.
  for (auto [name, column] : {std::pair{"grey-8-trns", 4}, std::pair{"grey-16-trns", 4}, std::pair{"rgb-8-trns", 6}}) {
    SCOPED_TRACE(name);
    Collector sink;
    DecodeBytes(ReadFileBytes(kFixtures + name + ".png"), sink);
    EXPECT_EQ(sink.pixels[static_cast<size_t>(column)] >> 24, 0u);
    size_t transparent = std::count_if(sink.pixels.begin(), sink.pixels.end(), [](TColor c) { return c >> 24 == 0; });
    size_t opaque = std::count_if(sink.pixels.begin(), sink.pixels.end(), [](TColor c) { return c >> 24 == 255; });
    EXPECT_GE(transparent, 1u);
    EXPECT_EQ(transparent + opaque, sink.pixels.size());
  }
}

TEST(Resolution, ComesFromPhysInMetres) {
  Collector with, without;
  DecodeBytes(ReadFileBytes(kFixtures + "rgb-8-600dpi.png"), with);
  DecodeBytes(ReadFileBytes(kFixtures + "rgb-8.png"), without);
  EXPECT_EQ(with.x_per_metre, 23622u);  // 600 pixels an inch
  EXPECT_EQ(with.y_per_metre, 23622u);
  EXPECT_EQ(without.x_per_metre, 0u);
}

TEST(ColourSpace, ChunksThatAskForCorrectionChangeNothing) {
  Collector plain, corrected;
  DecodeBytes(ReadFileBytes(kFixtures + "rgb-8.png"), plain);
  DecodeBytes(ReadFileBytes(kFixtures + "rgb-8-gamma-iccp.png"), corrected);
  EXPECT_EQ(corrected.pixels, plain.pixels);
  Collector palette, srgb;
  DecodeBytes(ReadFileBytes(kFixtures + "palette-8.png"), palette);
  DecodeBytes(ReadFileBytes(kFixtures + "palette-8-gamma-srgb.png"), srgb);
  EXPECT_EQ(srgb.pixels, palette.pixels);
}

TEST(Reduce16, RoundsToTheNearestAndKeepsWidenedBytes) {
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(Reduce16(v * 257), v);
  EXPECT_EQ(Reduce16(128), 0);    // 0.498
  EXPECT_EQ(Reduce16(129), 1);    // 0.502
  EXPECT_EQ(Reduce16(65535), 255);
  EXPECT_EQ(Reduce16(32767), 127);
  EXPECT_EQ(Reduce16(32896), 128);
}

// --- Files that are not valid PNGs: each is refused with its reason, before
// anything in proportion to its claims is allocated.

uint32_t Crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// A file with its image header changed by `edit`, the header's CRC made right.
Bytes WithHeader(const std::function<void(uint8_t* ihdr)>& edit) {
  Bytes file = ReadFileBytes(kFixtures + "rgb-8.png");
  edit(file.data() + 16);
  Put32(file, 29, Crc(file.data() + 12, 17));
  return file;
}

// rgb-8.png with a pHYs chunk after its image header.
Bytes WithPhys(uint32_t x, uint32_t y, uint8_t unit) {
  Bytes file = ReadFileBytes(kFixtures + "rgb-8.png");
  Bytes chunk(4 + 4 + 9 + 4);
  Put32(chunk, 0, 9);
  std::memcpy(chunk.data() + 4, "pHYs", 4);
  Put32(chunk, 8, x);
  Put32(chunk, 12, y);
  chunk[16] = unit;
  Put32(chunk, 17, Crc(chunk.data() + 4, 4 + 9));
  file.insert(file.begin() + 33, chunk.begin(), chunk.end());
  return file;
}

// Both builds take the same resolutions, and give none for the others.
TEST(Resolution, OnlyMetresWithinTheFormatsNumbersCount) {
  struct Case {
    const char* what;
    uint32_t x, y;
    uint8_t unit;
    uint32_t want_x, want_y;
  } cases[] = {
      {"300 by 150 dpi", 11811, 5906, 1, 11811, 5906},
      {"the aspect only", 11811, 11811, 0, 0, 0},
      {"zero across", 0, 11811, 1, 0, 0},
      {"2^31 - 1", 0x7FFFFFFFu, 1, 1, 0x7FFFFFFFu, 1},
      {"2^31, past the format's numbers", 0x80000000u, 11811, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Collector sink;
    DecodeBytes(WithPhys(c.x, c.y, c.unit), sink);
    EXPECT_TRUE(sink.EveryRowOnce());
    EXPECT_EQ(sink.x_per_metre, c.want_x);
    EXPECT_EQ(sink.y_per_metre, c.want_y);
  }
}

// --- Files put together chunk by chunk, for what the format's own checks
// (CRCs, the palette, the end of the image data) make of them.

// A chunk with its length and CRC, or `crc` in place of the right one.
Bytes Chunk(const char* type, const Bytes& data, std::optional<uint32_t> crc = std::nullopt) {
  Bytes c(8);
  Put32(c, 0, static_cast<uint32_t>(data.size()));
  std::memcpy(c.data() + 4, type, 4);
  c.insert(c.end(), data.begin(), data.end());
  c.resize(c.size() + 4);
  Put32(c, c.size() - 4, crc ? *crc : Crc(c.data() + 4, 4 + data.size()));
  return c;
}

Bytes Deflated(const Bytes& raw, int level = 9) {
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
  out.resize(n);
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The signature and an image header.
Bytes Head(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour_type) {
  Bytes ihdr(13);
  Put32(ihdr, 0, width);
  Put32(ihdr, 4, height);
  ihdr[8] = depth;
  ihdr[9] = colour_type;
  return Join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Chunk("IHDR", ihdr)});
}

// 4 x 2 RGB: a black, a white, a black and a white pixel a row; and the
// same as a palette of black and white.
const Bytes kRgbRows = {0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255,
                        0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255};
const Bytes kIndexRows = {0, 0, 1, 0, 1, 0, 0, 1, 0, 1};
const Bytes kBlackWhite = {0, 0, 0, 255, 255, 255};
const Bytes kEnd = Chunk("IEND", {});

struct BadCase {
  const char* what;
  Bytes file;
  const char* reason;  // "": only the message is checked (the library's own words)
};

std::vector<BadCase> BadCases() {
  const Bytes good = ReadFileBytes(kFixtures + "rgb-8.png");
  const Bytes bmp = ReadFileBytes(std::string(VESMARK_TEST_DATA) + "/bmp/v3-24bpp.bmp");
  Bytes crc = good;
  crc[good.size() - 20] ^= 0x55;  // inside the image data
  Bytes cut = good;
  cut.resize(good.size() - 30);
  Bytes no_data = good;
  no_data.resize(33);
  const Bytes rgb = Head(4, 2, 8, 2), palette = Head(4, 2, 8, 3);
  const Bytes data = Deflated(kRgbRows);
  Bytes bad_header = rgb;
  bad_header[29] ^= 1;
  const Bytes past = {0, 0, 1, 2, 255, 0, 1, 0, 1};  // a palette of two, indices 2 and 255
  return {
      {"empty", {}, "not a PNG file"},
      {"a bitmap", bmp, "not a PNG file"},
      {"cut inside the signature", Bytes(good.begin(), good.begin() + 5), "not a PNG file"},
      {"cut inside the header", Bytes(good.begin(), good.begin() + 20), "the file ends inside its header"},
      {"another chunk first", WithHeader([](uint8_t* p) { p[-4] = 'I', p[-3] = 'D'; }),
       "the file does not begin with an image header"},
      {"width 0", WithHeader([](uint8_t* p) { std::memset(p, 0, 4); }), "width or height zero or too large"},
      {"height 2^31", WithHeader([](uint8_t* p) { p[4] = 0x80, p[5] = p[6] = p[7] = 0; }),
       "width or height zero or too large"},
      {"RGB of 4 bits", WithHeader([](uint8_t* p) { p[8] = 4; }), "colour type and bit depth do not go together"},
      {"colour type 5", WithHeader([](uint8_t* p) { p[9] = 5; }), "colour type and bit depth do not go together"},
      {"compression 1", WithHeader([](uint8_t* p) { p[10] = 1; }), "unknown compression or filter method"},
      {"interlace 2", WithHeader([](uint8_t* p) { p[12] = 2; }), "unknown interlace method"},
      {"damaged image data", crc, ""},
      {"cut inside the image data", cut, ""},
      {"nothing after the header", no_data, ""},
      // The format's own checks, which both builds make alike.
      {"the image header's CRC", Join({bad_header, Chunk("IDAT", data), kEnd}), "IHDR: CRC error"},
      {"the palette's CRC",
       Join({palette, Chunk("PLTE", kBlackWhite, 0x1234), Chunk("IDAT", Deflated(kIndexRows)), kEnd}),
       "PLTE: CRC error"},
      {"the CRC of the first of two IDAT chunks",
       Join({rgb, Chunk("IDAT", Bytes(data.begin(), data.begin() + 6), 0x1234),
             Chunk("IDAT", Bytes(data.begin() + 6, data.end())), kEnd}),
       "IDAT: CRC error"},
      {"the CRC of the only IDAT chunk", Join({rgb, Chunk("IDAT", data, 0x1234), kEnd}), "IDAT: CRC error"},
      {"an unknown critical chunk", Join({rgb, Chunk("ABCD", {1, 2}), Chunk("IDAT", data), kEnd}),
       "ABCD: unhandled critical chunk"},
      {"indices past a palette of two",
       Join({palette, Chunk("PLTE", kBlackWhite), Chunk("IDAT", Deflated(Join({past, past}))), kEnd}),
       kIndexPastPalette},
      {"a second palette, also in an RGB picture",
       Join({rgb, Chunk("PLTE", kBlackWhite), Chunk("PLTE", kBlackWhite), Chunk("IDAT", data), kEnd}),
       "PLTE: duplicate"},
      {"a chunk type that is not four letters", Join({rgb, Chunk("ab\x1f" "d", {1}), Chunk("IDAT", data), kEnd}),
       "ab[1F]d: invalid chunk type"},
      {"index 1 of a 1-bit palette of one entry",
       Join({Head(4, 2, 1, 3), Chunk("PLTE", {0, 0, 0}), Chunk("IDAT", Deflated({0, 0x40, 0, 0})), kEnd}),
       kIndexPastPalette},
  };
}

TEST(BadFiles, AreRefusedWithTheirReason) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.what);
    Collector sink;
    g_largest_allocation = 0;
    try {
      DecodeBytes(c.file, sink);
      ADD_FAILURE() << "accepted";
    } catch (const platform::EInvalidGraphic& e) {
      EXPECT_EQ(platform::Utf16ToUtf8(e.Message()), "PNG image is not valid");
      if (*c.reason) {
        EXPECT_EQ(e.Detail(), c.reason);
      }
      EXPECT_FALSE(e.Detail().empty());
    }
    EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20);
  }
}

// A 1-bit picture has two palette entries whatever its palette holds: a
// transparency table of more is ignored, and the picture has no opacity
// (taken, index 1 would be transparent and index 0 opaque).
TEST(Checks, ATransparencyTableLongerThanTheDepthAllowsIsIgnored) {
  const Bytes four = {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255};
  Collector sink;
  DecodeBytes(Join({Head(4, 2, 1, 3), Chunk("PLTE", four), Chunk("tRNS", {255, 0, 0}),
                    Chunk("IDAT", Deflated({0, 0x50, 0, 0x50})), kEnd}),
              sink);
  ASSERT_EQ(sink.pixels.size(), 8u);
  EXPECT_EQ(sink.pixels[0], RGB(0, 0, 0));
  EXPECT_EQ(sink.pixels[1], RGB(255, 255, 255));
}

TEST(BadFiles, ALargeClaimIsRefusedBeforeAnyLargeAllocation) {
  // 2^20 x 2^20 RGB pixels: over the converter's limit, but a valid header.
  const Bytes huge =
      WithHeader([](uint8_t* p) { p[0] = p[2] = p[3] = 0, p[1] = 0x10, p[4] = p[6] = p[7] = 0, p[5] = 0x10; });
  Collector sink;
  g_largest_allocation = 0;
  try {
    DecodeBytes(huge, sink);
    ADD_FAILURE() << "accepted";
  } catch (const platform::EPictureTooLarge& e) {
    EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("PNG image is too large: 1048576 x 1048576 pixels"), std::string::npos)
        << platform::Utf16ToUtf8(e.Message());
  }
  EXPECT_EQ(sink.begins, 0);
  EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20);

  // A side of 2^24 + 1 pixels, longer than any picture may have.
  const Bytes wide = WithHeader([](uint8_t* p) { p[0] = 1, p[1] = 0, p[2] = 0, p[3] = 1; });
  EXPECT_THROW(DecodeBytes(wide, sink), platform::EPictureTooLarge);
  EXPECT_EQ(sink.begins, 0);

  // Within the limits, but interlaced: held whole it would take 3 GiB.
  const Bytes interlaced =
      WithHeader([](uint8_t* p) {
        p[0] = p[1] = p[3] = 0, p[2] = 0x80, p[4] = p[5] = p[7] = 0, p[6] = 0x80, p[12] = 1;
      });
  g_largest_allocation = 0;
  try {
    DecodeBytes(interlaced, sink);
    ADD_FAILURE() << "accepted";
  } catch (const platform::Exception& e) {
    EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("too large to read interlaced"), std::string::npos)
        << platform::Utf16ToUtf8(e.Message());
  }
  EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20);
}

// An ancillary chunk whose CRC does not match is ignored, the picture kept.
TEST(Checks, AnAncillaryChunkWithABadCrcIsIgnored) {
  const Bytes trns = Chunk("tRNS", {0}, 0x1234);  // would make black transparent
  const Bytes phys = Chunk("pHYs", {0, 0, 0x2E, 0x23, 0, 0, 0x2E, 0x23, 1}, 0x1234);
  const Bytes file = Join({Head(4, 2, 8, 3), Chunk("PLTE", kBlackWhite), trns, phys,
                           Chunk("IDAT", Deflated(kIndexRows)), kEnd});
  Collector sink;
  DecodeBytes(file, sink);
  ASSERT_TRUE(sink.EveryRowOnce());
  EXPECT_EQ(sink.ways.front(), "row") << "opaque: the tRNS chunk does not count";
  EXPECT_EQ(sink.x_per_metre, 0u);
  EXPECT_EQ(sink.pixels[0], 0x000000u);
  EXPECT_EQ(sink.pixels[1], 0xFFFFFFu);
}

// Counts the bytes a decoder reads.
class CountingSource : public platform::ByteSource {
 public:
  explicit CountingSource(const Bytes& data) : source_(data.data(), data.size()) {}
  uint64_t Size() const override { return source_.Size(); }
  size_t Read(void* buffer, size_t n) override {
    const size_t got = source_.Read(buffer, n);
    read_ += got;
    return got;
  }
  uint64_t BytesRead() const { return read_; }

 private:
  platform::MemorySource source_;
  uint64_t read_ = 0;
};

// Bytes no compressor can shrink: a picture's stream that goes on with them
// is as long in the file as it is inflated.
Bytes Noise(size_t n) {
  Bytes b(n);
  uint32_t x = 12345;
  for (uint8_t& v : b) {
    x = x * 1103515245u + 12345u;
    v = static_cast<uint8_t>(x >> 24);
  }
  return b;
}

// Once the last row is decoded, what follows is hardly read: image data
// that goes on past the picture (in one chunk or in many), and anything
// after the end. The picture is decoded all the same.
TEST(Reading, StopsOnceTheLastRowIsDecoded) {
  const Bytes head = Head(4, 2, 8, 2);
  const Bytes on = Deflated(Join({kRgbRows, Noise(1 << 20)}), 0);  // stored: 1 MiB more in the file
  Bytes many;  // the same stream in chunks of 8 KiB
  for (size_t at = 0; at < on.size(); at += 8192)
    many = Join({many, Chunk("IDAT", Bytes(on.begin() + at, on.begin() + std::min(on.size(), at + 8192)))});
  const Bytes after = Join({head, Chunk("IDAT", Deflated(kRgbRows)), kEnd, Bytes(4 << 20, 0)});
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"the stream goes on in its chunk", Join({head, Chunk("IDAT", on), kEnd})},
      {"the stream goes on in more chunks", Join({head, many, kEnd})},
      {"4 MiB of zeros after the end", after},
      {"the same with the end gone", Bytes(after.begin(), after.end() - (4 << 20) - 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSource source(c.file);
    Collector sink;
    g_largest_allocation = 0;
    png::Decode(source, sink, kMaxMaskPixels);
    ASSERT_TRUE(sink.EveryRowOnce());
    EXPECT_EQ(sink.pixels[0], 0x000000u);
    EXPECT_EQ(sink.pixels[1], 0xFFFFFFu);
    EXPECT_EQ(sink.pixels[7], 0xFFFFFFu);
    EXPECT_LT(source.BytesRead(), 200u << 10) << "of " << c.file.size();
    EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20);
  }
}

// Receives rows without keeping them.
class Discarding : public RowSink {
 public:
  void Begin(int32_t, int32_t) override {}
  void Row(int32_t, const TColor*) override { ++rows; }
  bool TakesAlpha() const override { return true; }
  int rows = 0;
};

// RGBA 32768 x 32769: its row bytes times its height pass 2^32 (the system's
// codec on Windows held the frame in a block of that size, wrapped, and
// wrote past it). The image data holds 64 rows of zeros, then ends.
TEST(Reading, AFrameWhoseBytesPass4GiBIsRefusedOrReadRowByRow) {
  const uint32_t w = 32768, h = 32769;
  const Bytes file =
      Join({Head(w, h, 8, 6), Chunk("IDAT", Deflated(Bytes(size_t{64} * (1 + 4 * w), 0))), kEnd});
  Discarding sink;
  g_largest_allocation = 0;
  try {
    DecodeBytes(file, sink);
    ADD_FAILURE() << "accepted";
  } catch (const platform::EInvalidGraphic& e) {
#ifdef _WIN32
    ADD_FAILURE() << e.Detail();
#else
    // Read a row at a time, up to where the image data ends.
    EXPECT_EQ(e.Detail(), "Not enough image data");
    EXPECT_EQ(sink.rows, 64);
#endif
  } catch (const platform::Exception& e) {
#ifdef _WIN32
    EXPECT_EQ(platform::Utf16ToUtf8(e.Message()),
              "PNG image is too large for the system's decoder: 32768 x 32769 pixels of 32 bits take 4096 MiB "
              "held whole, more than 1024 MiB; save it with fewer bits a pixel");
    EXPECT_EQ(sink.rows, 0);
#else
    ADD_FAILURE() << platform::Utf16ToUtf8(e.Message());
#endif
  }
  EXPECT_LT(g_largest_allocation.load(), size_t{16} << 20);
}

TEST(Files, AreReadFromDiskAndAMissingOneIsNamed) {
  Collector sink;
  PictureFile file(platform::U(kFixtures + "palette-4.png"));
  EXPECT_EQ(file.Kind(), PictureKind::Png);
  file.Decode(sink, kMaxMaskPixels);
  EXPECT_TRUE(sink.EveryRowOnce());
  EXPECT_THROW(PictureFile(platform::U(kFixtures + "missing.png")), platform::EFOpenError);
}

}  // namespace
}  // namespace image::png
