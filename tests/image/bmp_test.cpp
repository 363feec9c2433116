#include "image/bmp/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/errors.h"
#include "image/load.h"
#include "image/picture.h"
#include "image/rowkernels.h"
#include "support/fixtures.h"
#include "support/largest_allocation.h"

namespace image::bmp {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;

const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/bmp/";

// Records what the decoder delivers and checks the sink contract on the way.
class Collector : public RowSink {
 public:
  void Begin(int32_t w, int32_t h) override {
    ++begins;
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
    delivered.assign(static_cast<size_t>(height), 0);
  }
  void Row(int32_t y, const TColor* row) override {
    ASSERT_EQ(begins, 1);
    ASSERT_GE(y, 0);
    ASSERT_LT(y, height);
    ++delivered[static_cast<size_t>(y)];
    order.push_back(y);
    std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  TColor At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
  bool EveryRowOnce() const {
    return std::all_of(delivered.begin(), delivered.end(), [](int n) { return n == 1; });
  }
  // The pixels as 8-bit R, G, B, top row first.
  Bytes Rgb() const {
    Bytes out;
    for (TColor c : pixels) {
      out.push_back(static_cast<uint8_t>(c));
      out.push_back(static_cast<uint8_t>(c >> 8));
      out.push_back(static_cast<uint8_t>(c >> 16));
    }
    return out;
  }

  int begins = 0;
  int32_t width = 0, height = 0;
  std::vector<TColor> pixels;
  std::vector<int> delivered;
  std::vector<int32_t> order;
};

// Hands out its bytes a few at a time, as a pipe might.
class TrickleSource : public platform::ByteSource {
 public:
  explicit TrickleSource(const Bytes& b) : bytes_(b) {}
  uint64_t Size() const override { return bytes_.size(); }
  size_t Read(void* buffer, size_t n) override {
    n = std::min({n, bytes_.size() - pos_, size_t{1} + pos_ % 5});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  size_t pos_ = 0;
};

void Decode(const Bytes& file, Collector& sink, uint64_t max_pixels = kMaxPicturePixels) {
  platform::MemorySource source(file.data(), file.size());
  bmp::Decode(source, sink, max_pixels);
}

// The reason an invalid file gives, or "ok".
std::string Outcome(const Bytes& file, Collector& sink, uint64_t max_pixels = kMaxPicturePixels) {
  try {
    Decode(file, sink, max_pixels);
    return "ok";
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), u"Bitmap image is not valid");
    return e.Detail();
  } catch (const platform::EPictureTooLarge&) {
    return "picture too large";
  }
}

std::string Reason(Error e) { return ErrorText(e); }

uint32_t Get32(const Bytes& b, size_t at) { return platform::Le32(b.data() + at); }
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Append32(Bytes& b, uint32_t v) {
  b.resize(b.size() + 4);
  Put32(b, b.size() - 4, v);
}

// A BMP file with a 40-byte header, assembled field by field.
struct Builder {
  int32_t width = 3, height = 2;
  uint16_t planes = 1, bits = 8;
  uint32_t compression = 0, colours_used = 0;
  Bytes masks, palette, data;
  int64_t offset = -1;  // where the pixel data start; -1: right after the palette

  Bytes Build() const {
    Bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append32(b, 40);
    Append32(b, static_cast<uint32_t>(width));
    Append32(b, static_cast<uint32_t>(height));
    b.resize(b.size() + 4);
    Put16(b, 26, planes);
    Put16(b, 28, bits);
    Append32(b, compression);
    Append32(b, static_cast<uint32_t>(data.size()));
    Append32(b, 2835);
    Append32(b, 2835);
    Append32(b, colours_used);
    Append32(b, 0);
    b.insert(b.end(), masks.begin(), masks.end());
    b.insert(b.end(), palette.begin(), palette.end());
    Put32(b, 10, offset < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(offset));
    b.insert(b.end(), data.begin(), data.end());
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// 3 x 2, 8 bits, palette of 4: 0 grey, 1 red, 2 green, 3 blue.
Builder Indexed8() {
  Builder b;
  b.colours_used = 4;
  b.palette = {0x80, 0x80, 0x80, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  b.data = {1, 2, 3, 0, 3, 2, 1, 0};  // bottom row first, rows padded to 4 bytes
  return b;
}

Builder Rle8(Bytes data) {
  Builder b = Indexed8();
  b.compression = 1;
  b.data = std::move(data);
  return b;
}

Builder Bitfields16(uint32_t r, uint32_t g, uint32_t b) {
  Builder f;
  f.bits = 16;
  f.compression = 3;
  f.width = 1, f.height = 1;
  f.masks.clear();
  for (uint32_t m : {r, g, b}) Append32(f.masks, m);
  f.data = {0, 0, 0, 0};
  return f;
}

// --- Files made by ImageMagick, and the pixels ImageMagick reads from them.

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kFixtures, ec))
    if (e.path().extension() == ".bmp") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, DecodesTheSamePixelsAsImageMagick) {
  const Bytes file = ReadFileBytes(kFixtures + GetParam() + ".bmp");
  const Bytes expected = ReadFileBytes(kFixtures + GetParam() + ".rgb");
  // The name says what the file holds; this catches a regeneration that
  // silently wrote another variant.
  const std::string& name = GetParam();
  ASSERT_GE(file.size(), 34u);
  const uint32_t header = Get32(file, 14);
  const uint32_t bits = file[header == 12 ? 24 : 28];
  const uint32_t compression = header == 12 ? 0 : Get32(file, 30);
  auto starts = [&](const char* p) { return name.rfind(p, 0) == 0; };
  auto has = [&](const std::string& p) { return name.find(p) != std::string::npos; };
  struct Claim {
    bool applies;
    uint32_t actual, expected;
  } claims[] = {
      {starts("core-"), header, 12},
      {starts("v3-") || starts("crafted-v3-"), header, 40},
      {starts("crafted-v4-"), header, 108},
      {starts("v5-"), header, 124},
      {has("-1bpp"), bits, 1},
      {has("-4bpp"), bits, 4},
      {has("-8bpp"), bits, 8},
      {has("-16bpp"), bits, 16},
      {has("-24bpp"), bits, 24},
      {has("-32bpp"), bits, 32},
      {has("rle8"), compression, 1},
      {has("rle4"), compression, 2},
      {has("masks") || has("101010"), compression, 3},
  };
  for (const Claim& c : claims) {
    if (c.applies) {
      EXPECT_EQ(c.actual, c.expected);
    }
  }
  Collector sink;
  Decode(file, sink);
  EXPECT_EQ(sink.begins, 1);
  EXPECT_EQ(sink.width, 13);
  EXPECT_EQ(sink.height, 7);
  EXPECT_TRUE(sink.EveryRowOnce());
  // Bottom-up files deliver the bottom row first.
  EXPECT_TRUE(std::is_sorted(sink.order.rbegin(), sink.order.rend()));
  EXPECT_EQ(sink.Rgb(), expected);

  // The same through a source that returns a few bytes per call.
  Collector trickled;
  TrickleSource source(file);
  bmp::Decode(source, trickled, kMaxPicturePixels);
  EXPECT_EQ(trickled.pixels, sink.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(FixtureNames()),
                         testsupport::FixtureTestName);

TEST(FixtureFolder, IsFound) {
  // Guards the parameterized test above against an empty folder listing.
  std::vector<std::string> names = FixtureNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "v3-24bpp"), names.end()) << kFixtures;
}

// A bottom-up file turned into a top-down one: negative height, rows reversed.
Bytes TopDown(const Bytes& file) {
  Bytes out = file;
  const uint32_t offset = Get32(file, 10);
  const int32_t height = static_cast<int32_t>(Get32(file, 22));
  const size_t stride = (file.size() - offset) / static_cast<size_t>(height);
  for (int32_t i = 0; i < height; ++i)
    std::copy_n(file.begin() + offset + i * stride, stride, out.begin() + offset + (height - 1 - i) * stride);
  Put32(out, 22, static_cast<uint32_t>(-height));
  return out;
}

TEST(TopDown, GivesTheSamePixelsRowZeroFirst) {
  for (const char* name : {"v3-1bpp", "v3-4bpp", "v3-8bpp", "v3-24bpp", "crafted-v3-565-masks", "v5-32bpp-alpha"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFileBytes(kFixtures + name + ".bmp");
    ASSERT_EQ(Get32(file, 2), file.size());  // no bytes after the pixels
    Collector bottom_up, top_down;
    Decode(file, bottom_up);
    Decode(TopDown(file), top_down);
    EXPECT_EQ(top_down.pixels, bottom_up.pixels);
    EXPECT_TRUE(top_down.EveryRowOnce());
    EXPECT_TRUE(std::is_sorted(top_down.order.begin(), top_down.order.end()));
  }
}

// The 24-bit fixture re-wrapped in each header size Windows reads: the extra
// header bytes are zero, which leaves BI_RGB and no palette.
TEST(HeaderSizes, AllGiveTheSamePixels) {
  const Bytes v3 = ReadFileBytes(kFixtures + "v3-24bpp.bmp");
  Collector reference;
  Decode(v3, reference);
  for (uint32_t size : {16u, 52u, 56u, 64u, 108u, 124u}) {
    SCOPED_TRACE(size);
    Bytes file(v3.begin(), v3.begin() + 14 + std::min<uint32_t>(size, 40));
    file.resize(14 + size, 0);
    file.insert(file.end(), v3.begin() + 54, v3.end());
    Put32(file, 14, size);
    Put32(file, 10, 14 + size);
    Collector sink;
    Decode(file, sink);
    EXPECT_EQ(sink.pixels, reference.pixels);
  }
}

// Rows longer than the decoder's read buffer go another way through it.
TEST(LargeRows, DecodeLikeSmallOnes) {
  Builder b;
  b.bits = 24;
  b.width = 30001;  // 90003 bytes a row, padded to 90004
  b.height = 3;
  const size_t stride = 90004;
  b.data.assign(stride * 3, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < b.width; ++x) {
      uint8_t* p = &b.data[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8), p[2] = static_cast<uint8_t>(y);
    }
  Collector sink;
  Decode(b.Build(), sink);
  for (int y : {0, 2})
    for (int x : {0, 255, 256, 30000}) EXPECT_EQ(sink.At(x, 2 - y), RGB(y, x >> 8, x & 0xFF)) << x << "," << y;
}

TEST(Palette, IndicesBeyondTheColoursUsedAreBlack) {
  Builder b = Indexed8();
  b.data = {3, 4, 255, 0, 0, 1, 2, 0};
  Collector sink;
  Decode(b.Build(), sink);
  EXPECT_EQ(sink.At(0, 1), RGB(0, 0, 0xFF));
  EXPECT_EQ(sink.At(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(sink.At(2, 1), RGB(0, 0, 0));
  EXPECT_EQ(sink.At(0, 0), RGB(0x80, 0x80, 0x80));
}

TEST(Bitfields, ChannelsOfOtherWidthsScaleToEightBits) {
  // Red 1 bit (bit 0), green 5 bits (1-5), blue 10 bits (6-15).
  struct Case {
    uint16_t pixel;
    TColor expected;
  } cases[] = {
      {0x0001, RGB(255, 0, 0)},
      {0x0020, RGB(0, 132, 0)},     // green 16 of 31: 131.6
      {0x8000, RGB(0, 0, 128)},     // blue 512 of 1023: 127.6
      {0x0040, RGB(0, 0, 0)},       // blue 1 of 1023: 0.25
      {0x00C0, RGB(0, 0, 1)},       // blue 3 of 1023: 0.75
      {0xFFFF, RGB(255, 255, 255)},
  };
  for (const Case& c : cases) {
    Builder b = Bitfields16(0x0001, 0x003E, 0xFFC0);
    Put16(b.data, 0, c.pixel);
    Collector sink;
    Decode(b.Build(), sink);
    EXPECT_EQ(sink.At(0, 0), c.expected) << std::hex << c.pixel;
  }
}

TEST(Bitfields, AlphaBitfieldsIgnoreAlpha) {
  Builder b = Bitfields16(0x0F00, 0x00F0, 0x000F);
  b.compression = 6;  // BI_ALPHABITFIELDS: a fourth mask follows
  Append32(b.masks, 0xF000);
  Put16(b.data, 0, 0x5A3C);
  Collector sink;
  Decode(b.Build(), sink);
  EXPECT_EQ(sink.At(0, 0), RGB(0xAA, 0x33, 0xCC));
}

// --- Hostile and broken files, built in memory.

struct Hostile {
  const char* name;
  std::function<Bytes()> file;
  std::string outcome;
  bool begins = false;  // whether Begin may have been called before the error
};

Bytes Patch32(Builder b, size_t at, uint32_t v) {
  Bytes f = b.Build();
  Put32(f, at, v);
  return f;
}

Bytes Patch16(Builder b, size_t at, uint32_t v) {
  Bytes f = b.Build();
  Put16(f, at, v);
  return f;
}

const Hostile kHostile[] = {
    {"empty", [] { return Bytes{}; }, Reason(Error::Truncated)},
    {"signature BA", [] { return Patch16(Indexed8(), 0, 'B' | 'A' << 8); }, Reason(Error::Malformed)},
    {"header size 41", [] { return Patch32(Indexed8(), 14, 41); }, Reason(Error::Malformed)},
    // A header size larger than the whole file.
    {"header size beyond the file", [] { return Patch32(Indexed8(), 14, 124); }, Reason(Error::Truncated)},
    {"width 0", [] { Builder b = Indexed8(); b.width = 0; return b.Build(); }, Reason(Error::BadSize)},
    {"width negative", [] { Builder b = Indexed8(); b.width = -3; return b.Build(); }, Reason(Error::BadSize)},
    {"height 0", [] { Builder b = Indexed8(); b.height = 0; return b.Build(); }, Reason(Error::BadSize)},
    // Negating INT32_MIN would overflow.
    {"height INT32_MIN", [] { Builder b = Indexed8(); b.height = INT32_MIN; return b.Build(); }, Reason(Error::BadSize)},
    // Run-length data can be small for a long side, so the side limit applies.
    {"width above the side limit", [] { Builder b = Rle8({0, 1}); b.width = kMaxPictureSide + 1; return b.Build(); },
     "picture too large"},
    {"height above the side limit", [] { Builder b = Rle8({0, 1}); b.height = kMaxPictureSide + 1; return b.Build(); },
     "picture too large"},
    {"planes 2", [] { Builder b = Indexed8(); b.planes = 2; return b.Build(); }, Reason(Error::Malformed)},
    {"bit count 3", [] { Builder b = Indexed8(); b.bits = 3; return b.Build(); }, Reason(Error::Malformed)},
    // Bit count 0 means the pixel data are a JPEG or PNG image.
    {"bit count 0", [] { Builder b = Indexed8(); b.bits = 0; return b.Build(); }, Reason(Error::Unsupported)},
    {"BI_JPEG", [] { Builder b = Indexed8(); b.compression = 4; return b.Build(); }, Reason(Error::Unsupported)},
    {"BI_PNG", [] { Builder b = Indexed8(); b.compression = 5; return b.Build(); }, Reason(Error::Unsupported)},
    {"compression 7", [] { Builder b = Indexed8(); b.compression = 7; return b.Build(); }, Reason(Error::Malformed)},
    {"RLE4 with 8 bits", [] { Builder b = Indexed8(); b.compression = 2; return b.Build(); },
     Reason(Error::BadCompression)},
    {"RLE8 with 4 bits", [] { Builder b = Indexed8(); b.bits = 4; b.compression = 1; return b.Build(); },
     Reason(Error::BadCompression)},
    {"bit fields with 8 bits", [] { Builder b = Indexed8(); b.compression = 3; return b.Build(); },
     Reason(Error::BadCompression)},
    {"bit fields with 24 bits", [] { Builder b = Bitfields16(0xF800, 0x07E0, 0x1F); b.bits = 24; return b.Build(); },
     Reason(Error::BadCompression)},
    {"top-down RLE", [] { Builder b = Rle8({0, 1}); b.height = -2; return b.Build(); }, Reason(Error::BadCompression)},
    // A core header with 16 bits: only 1, 4, 8 and 24 exist there.
    {"core header 16 bits",
     [] {
       Bytes f = {'B', 'M', 30, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 16, 0, 0, 0, 0, 0};
       return f;
     },
     Reason(Error::Malformed)},
    // In the OS/2 2.x header compression 3 is Huffman 1D, not bit fields.
    {"OS/2 Huffman",
     [] {
       Builder b = Bitfields16(0xF800, 0x07E0, 0x1F);
       b.masks.assign(24, 0);  // pads the 40-byte header to 64
       Bytes f = b.Build();
       Put32(f, 14, 64);
       return f;
     },
     Reason(Error::Unsupported)},
    // Masks would be read from OS/2 fields.
    {"OS/2 header with alpha bit fields",
     [] {
       Builder b = Bitfields16(0xF800, 0x07E0, 0x1F);
       b.compression = 6;
       b.masks.assign(24, 0);
       Bytes f = b.Build();
       Put32(f, 14, 64);
       return f;
     },
     Reason(Error::Malformed)},
    {"mask zero", [] { return Bitfields16(0xF800, 0, 0x1F).Build(); }, Reason(Error::BadMasks)},
    {"mask not contiguous", [] { return Bitfields16(0xF0F0, 0x0100, 0x0001).Build(); }, Reason(Error::BadMasks)},
    {"masks overlap", [] { return Bitfields16(0xFF00, 0x0FF0, 0x000F).Build(); }, Reason(Error::BadMasks)},
    // A 16-bit pixel cannot hold bits 16 and up.
    {"mask above 16 bits", [] { return Bitfields16(0x1F0000, 0x07E0, 0x1F).Build(); }, Reason(Error::BadMasks)},
    {"masks cut off", [] { Bytes f = Bitfields16(0xF800, 0x07E0, 0x1F).Build(); f.resize(60); return f; },
     Reason(Error::Truncated)},
    {"offset inside the header", [] { Builder b = Indexed8(); b.offset = 20; return b.Build(); },
     Reason(Error::BadOffset)},
    {"offset inside the palette", [] { Builder b = Indexed8(); b.offset = 60; return b.Build(); },
     Reason(Error::BadOffset)},
    {"offset after the file", [] { Builder b = Indexed8(); b.offset = 1000; return b.Build(); },
     Reason(Error::BadOffset)},
    {"offset at the end of the file", [] { Builder b = Indexed8(); b.offset = 78; return b.Build(); },
     Reason(Error::Truncated)},
    // No biClrUsed: the palette is 256 entries, more than the file holds.
    {"palette longer than the file", [] { Builder b = Indexed8(); b.colours_used = 0; return b.Build(); },
     Reason(Error::BadOffset)},
    {"pixel data one byte short", [] { Bytes f = Indexed8().Build(); f.pop_back(); return f; },
     Reason(Error::Truncated)},
    // 54 bytes that claim 46341 x 46341 pixels of 24 bits: about 6 GiB.
    {"2^31 pixels in 54 bytes",
     [] { Builder b; b.bits = 24; b.width = 46341; b.height = 46341; return b.Build(); }, Reason(Error::Truncated)},
    // Run-length data can be small for a huge picture, so the pixel limit applies.
    {"RLE claiming 2^31 pixels", [] { Builder b = Rle8({0, 1}); b.width = 1 << 16; b.height = 1 << 15; return b.Build(); },
     "picture too large"},
    {"RLE data above the top row", [] { return Rle8({0, 0, 0, 0, 1, 1, 0, 1}).Build(); }, Reason(Error::BadRle), true},
    {"RLE end of line above the top row", [] { return Rle8({0, 0, 0, 0, 0, 0, 0, 1}).Build(); },
     Reason(Error::BadRle), true},
    {"RLE delta past the right edge", [] { return Rle8({1, 1, 0, 2, 3, 0, 0, 1}).Build(); }, Reason(Error::BadRle), true},
    {"RLE delta past the top", [] { return Rle8({0, 2, 0, 3, 0, 1}).Build(); }, Reason(Error::BadRle), true},
    // A delta to the row above the top leaves nothing that may be drawn.
    {"RLE run after a delta to the top", [] { return Rle8({0, 2, 0, 2, 1, 1, 0, 1}).Build(); },
     Reason(Error::BadRle), true},
    {"RLE without end of bitmap", [] { return Rle8({3, 1, 0, 0, 3, 2, 0, 0}).Build(); }, Reason(Error::Truncated), true},
    {"RLE absolute run cut off", [] { return Rle8({0, 3, 1, 2}).Build(); }, Reason(Error::Truncated), true},
    {"RLE delta cut off", [] { return Rle8({0, 2, 1}).Build(); }, Reason(Error::Truncated), true},
};

class HostileTest : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileTest, FailsWithItsReasonWithoutLargeAllocations) {
  const Bytes file = GetParam().file();
  Collector sink;
  g_largest_allocation = 0;
  std::string outcome = Outcome(file, sink);
  size_t largest = g_largest_allocation;
  EXPECT_EQ(outcome, GetParam().outcome);
  if (!GetParam().begins) {
    EXPECT_EQ(sink.begins, 0);
  }
  EXPECT_LT(largest, size_t{1} << 20);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<Hostile>& row) {
                           std::string n;
                           for (char c : std::string(row.param.name)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

TEST(Truncation, EveryCutOfAnUncompressedFileFailsBeforeBegin) {
  for (const char* name : {"v3-8bpp", "core-4bpp", "crafted-v3-565-masks", "v5-32bpp-alpha"}) {
    const Bytes file = ReadFileBytes(kFixtures + name + ".bmp");
    for (size_t n = 0; n < file.size(); ++n) {
      Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
      Collector sink;
      std::string outcome = Outcome(cut, sink);
      EXPECT_TRUE(outcome == Reason(Error::Truncated) || outcome == Reason(Error::BadOffset))
          << name << " cut at " << n << ": " << outcome;
      EXPECT_EQ(sink.begins, 0) << name << " cut at " << n;
    }
  }
}

TEST(Truncation, EveryCutOfAnRleFileFails) {
  for (const char* name : {"v3-8bpp-rle8", "crafted-rle4"}) {
    const Bytes file = ReadFileBytes(kFixtures + name + ".bmp");
    for (size_t n = 0; n < file.size(); ++n) {
      Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(n));
      Collector sink;
      std::string outcome = Outcome(cut, sink);
      if (outcome == "ok") {
        // Only a cut after the end of bitmap may still decode, to all pixels.
        Collector whole;
        Decode(file, whole);
        EXPECT_EQ(sink.pixels, whole.pixels) << name << " cut at " << n;
      } else {
        EXPECT_TRUE(outcome == Reason(Error::Truncated) || outcome == Reason(Error::BadOffset))
            << name << " cut at " << n << ": " << outcome;
      }
    }
  }
}

// Encoders pad rows with runs past the right edge; those pixels are dropped
// and do not spill into the next row.
TEST(Rle, PixelsPastTheRightEdgeAreDropped) {
  struct Case {
    const char* name;
    Builder file;
    std::vector<TColor> top, bottom;
  };
  const TColor grey = RGB(0x80, 0x80, 0x80), red = RGB(0xFF, 0, 0), green = RGB(0, 0xFF, 0), blue = RGB(0, 0, 0xFF);
  Builder rle4 = Rle8({5, 0x12, 0, 0, 0, 5, 0x31, 0x23, 0x10, 0, 0, 1});
  rle4.bits = 4, rle4.compression = 2;
  Case cases[] = {
      {"encoded runs", Rle8({2, 1, 2, 3, 0, 0, 4, 2, 0, 1}), {green, green, green}, {red, red, blue}},
      {"absolute runs", Rle8({0, 4, 3, 2, 1, 2, 0, 0, 0, 5, 1, 1, 1, 1, 1, 0, 0, 1}), {red, red, red}, {blue, green, red}},
      {"RLE4", rle4, {blue, red, green}, {red, green, red}},
      // An end of bitmap right after a run that overflowed: the rest is palette entry 0.
      {"end after overflow", Rle8({9, 3, 0, 1}), {grey, grey, grey}, {blue, blue, blue}},
  };
  for (Case& c : cases) {
    Collector sink;
    Decode(c.file.Build(), sink);
    EXPECT_EQ(std::vector<TColor>(sink.pixels.begin(), sink.pixels.begin() + 3), c.top) << c.name;
    EXPECT_EQ(std::vector<TColor>(sink.pixels.begin() + 3, sink.pixels.end()), c.bottom) << c.name;
  }
}

// Random damage to every fixture: whatever comes out is a picture or one of
// the decoder's errors, and no allocation grows beyond what the (small) file
// and the pixel limit allow. Deterministic, so a failure repeats.
TEST(Mutations, NeverCrashOrAllocateLarge) {
  uint32_t state = 12345;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (const std::string& name : FixtureNames()) {
    const Bytes original = ReadFileBytes(kFixtures + name + ".bmp");
    for (int round = 0; round < 300; ++round) {
      Bytes file = original;
      int edits = 1 + static_cast<int>(next() % 4);
      for (int k = 0; k < edits; ++k) {
        // Most damage goes to the headers, where the sizes are.
        size_t at = next() % 2 ? next() % std::min<size_t>(file.size(), 140) : next() % file.size();
        file[at] = static_cast<uint8_t>(next() >> 24);
      }
      if (next() % 8 == 0) file.resize(next() % file.size());
      Collector sink;
      g_largest_allocation = 0;
      bool decoded = true;
      try {
        Decode(file, sink, uint64_t{1} << 16);
      } catch (const platform::EInvalidGraphic&) {
        decoded = false;
      } catch (const platform::EPictureTooLarge&) {
        decoded = false;
      }
      size_t largest = g_largest_allocation;
      ASSERT_LT(largest, size_t{1} << 20) << name << " round " << round;
      if (decoded) {
        EXPECT_TRUE(sink.EveryRowOnce()) << name << " round " << round;
      }
    }
  }
}

TEST(Limits, MorePixelsThanAllowedIsTooLarge) {
  const Bytes file = ReadFileBytes(kFixtures + "v3-24bpp.bmp");
  Collector sink;
  EXPECT_EQ(Outcome(file, sink, 13 * 7 - 1), "picture too large");
  EXPECT_EQ(sink.begins, 0);
  EXPECT_EQ(Outcome(file, sink, 13 * 7), "ok");
}

// A sink that takes one bit a pixel: the decoder fills its words itself
// where it can, and gives colours otherwise.
class DarkCollector : public RowSink {
 public:
  DarkCollector(int rule_limit, bool rule_invert) : limit(rule_limit), invert(rule_invert) {}
  void Begin(int32_t w, int32_t h) override {
    ++begins;
    width = w;
    height = h;
    words_per_row = (static_cast<size_t>(width) + 63) / 64;
    // Garbage, so that a word the decoder leaves alone shows.
    words.assign(words_per_row * static_cast<size_t>(height), 0xA5A5A5A5A5A5A5A5u);
    delivered.assign(static_cast<size_t>(height), 0);
  }
  void Row(int32_t y, const TColor* row) override {
    ASSERT_TRUE(Deliver(y));
    ++colour_rows;
    uint64_t* out = words.data() + static_cast<size_t>(y) * words_per_row;
    std::fill(out, out + words_per_row, 0);
    for (int32_t x = 0; x < width; ++x)
      if (Dark(row[x])) out[x / 64] |= uint64_t{1} << (x % 64);
  }
  std::optional<DarkRule> DarkRowRule() const override { return DarkRule{limit, invert}; }
  uint64_t* DarkRow(int32_t y) override {
    EXPECT_TRUE(Deliver(y));
    ++dark_rows;
    return words.data() + static_cast<size_t>(y) * words_per_row;
  }
  bool Dark(TColor c) const {
    return (static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) <= limit) != invert;
  }
  bool EveryRowOnce() const {
    return std::all_of(delivered.begin(), delivered.end(), [](int n) { return n == 1; });
  }

  int limit;
  bool invert;
  int begins = 0, dark_rows = 0, colour_rows = 0;
  int32_t width = 0, height = 0;
  size_t words_per_row = 0;
  std::vector<uint64_t> words;
  std::vector<int> delivered;

 private:
  bool Deliver(int32_t y) {
    if (begins != 1 || y < 0 || y >= height) return false;
    return ++delivered[static_cast<size_t>(y)] == 1;
  }
};

// A sink whose rows the decoder fills in place.
class InPlaceCollector : public RowSink {
 public:
  void Begin(int32_t w, int32_t h) override {
    ++begins;
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
    handed_out.assign(static_cast<size_t>(height), 0);
  }
  void Row(int32_t y, const TColor* row) override {
    ASSERT_TRUE(y >= 0 && y < height);
    ++handed_out[static_cast<size_t>(y)];
    std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  TColor* ColourRow(int32_t y) override {
    EXPECT_TRUE(y >= 0 && y < height);
    ++handed_out[static_cast<size_t>(y)];
    return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
  }
  bool EveryRowOnce() const {
    return std::all_of(handed_out.begin(), handed_out.end(), [](int n) { return n == 1; });
  }

  int begins = 0;
  int32_t width = 0, height = 0;
  std::vector<TColor> pixels;
  std::vector<int> handed_out;
};

// The colours written in place, with and without vector instructions, are
// those delivered through Row.
void ExpectInPlaceColoursMatch(const Bytes& file, const std::string& what) {
  Collector colours;
  Decode(file, colours);
  for (bool simd : {true, false}) {
    testing::AllowSimd(simd);
    InPlaceCollector in_place;
    platform::MemorySource source(file.data(), file.size());
    bmp::Decode(source, in_place, kMaxPicturePixels);
    testing::AllowSimd(true);
    EXPECT_TRUE(in_place.EveryRowOnce()) << what;
    EXPECT_EQ(in_place.pixels, colours.pixels) << what << (simd ? " simd" : " plain");
  }
}

// The words the colours of a decoded picture give under a limit, the dark
// pixels or, inverted, the light ones.
std::vector<uint64_t> BitsOf(const Collector& colours, int limit, bool invert) {
  DarkCollector expected(limit, invert);
  expected.Begin(colours.width, colours.height);
  for (int32_t y = 0; y < colours.height; ++y) expected.Row(y, colours.pixels.data() + static_cast<size_t>(y) * colours.width);
  return expected.words;
}

// Decodes `file` for colours and for dark bits (with and without vector
// instructions, whole and trickled) and checks that the bits are those of
// the colours. Returns how many rows came as bits.
int ExpectDarkBitsMatchColours(const Bytes& file, int limit, const std::string& what, bool invert = false) {
  Collector colours;
  Decode(file, colours);
  const std::vector<uint64_t> expected = BitsOf(colours, limit, invert);
  int dark_rows = -1;
  for (bool simd : {true, false}) {
    for (bool trickle : {false, true}) {
      testing::AllowSimd(simd);
      DarkCollector bits(limit, invert);
      platform::MemorySource whole(file.data(), file.size());
      TrickleSource trickled(file);
      bmp::Decode(trickle ? static_cast<platform::ByteSource&>(trickled) : whole, bits, kMaxPicturePixels);
      testing::AllowSimd(true);
      const std::string how =
          what + (invert ? " inverted" : "") + (simd ? " simd" : " plain") + (trickle ? " trickled" : "");
      EXPECT_EQ(bits.begins, 1) << how;
      EXPECT_TRUE(bits.EveryRowOnce()) << how;
      EXPECT_EQ(bits.words, expected) << how;
      dark_rows = bits.dark_rows;
    }
  }
  return dark_rows;
}

TEST(DarkRows, EveryFixtureGivesTheBitsOfItsColours) {
  for (const std::string& name : FixtureNames()) {
    const Bytes file = ReadFileBytes(kFixtures + name + ".bmp");
    for (bool invert : {false, true})
      for (int limit : {0, 1, 127, 383, 480, 764, 765})
        ExpectDarkBitsMatchColours(file, limit, name + " limit " + std::to_string(limit), invert);
    ExpectInPlaceColoursMatch(file, name);
  }
}

// Random pixels, padding bytes and palettes of every kind the decoder reads
// as bits, at widths around the 16- and 64-pixel steps of the fast code.
TEST(DarkRows, RandomPicturesOfEveryPlainKindGiveTheBitsOfTheirColours) {
  uint32_t state = 2024;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  const int32_t widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65,
                            79, 80, 95, 111, 127, 128, 129, 191, 192, 193, 255, 256, 257, 1000};
  struct Kind {
    uint16_t bits;
    uint32_t compression;
    bool masks;  // 32-bit bit fields in plain byte order, or 5-6-5 for 16-bit
  };
  const Kind kinds[] = {{1, 0, false}, {4, 0, false}, {8, 0, false}, {16, 0, false}, {16, 3, true},
                        {24, 0, false}, {32, 0, false}, {32, 3, true}, {32, 3, false}};
  for (const Kind& kind : kinds) {
    for (int32_t width : widths) {
      Builder b;
      b.width = width;
      b.height = 1 + static_cast<int32_t>(next() % 4);
      if (next() % 2) b.height = -b.height;  // top-down
      b.bits = kind.bits;
      b.compression = kind.compression;
      if (kind.compression == 3) {
        uint32_t m[3] = {0xFF0000, 0xFF00, 0xFF};
        if (kind.bits == 16) m[0] = 0xF800, m[1] = 0x07E0, m[2] = 0x001F;
        if (!kind.masks) m[0] = 0xFF, m[2] = 0xFF0000;  // red and blue swapped: colours only
        for (uint32_t v : m) Append32(b.masks, v);
      }
      if (kind.bits <= 8) {
        uint32_t entries = 1u << kind.bits;
        b.colours_used = next() % 3 == 0 ? 1 + next() % entries : 0;  // sometimes a short palette
        for (uint32_t i = 0; i < (b.colours_used ? b.colours_used : entries); ++i) {
          // Mostly black and white, sometimes grey near the limit.
          uint8_t v = next() % 4 == 0 ? static_cast<uint8_t>(150 + next() % 20) : (next() % 2 ? 255 : 0);
          for (int k = 0; k < 3; ++k) b.palette.push_back(next() % 8 == 0 ? static_cast<uint8_t>(next() >> 24) : v);
          b.palette.push_back(static_cast<uint8_t>(next() >> 24));
        }
      }
      const size_t stride = (static_cast<size_t>(width) * kind.bits + 31) / 32 * 4;
      const int32_t rows = b.height < 0 ? -b.height : b.height;
      for (size_t i = 0; i < stride * static_cast<size_t>(rows); ++i) {
        uint32_t r = next() >> 24;
        // Runs of plain black and white, with some colours near the limit in between.
        b.data.push_back(static_cast<uint8_t>(r < 100 ? 0 : r < 200 ? 255 : 140 + r % 40));
      }
      const Bytes file = b.Build();
      const std::string what = std::to_string(kind.bits) + " bits, compression " + std::to_string(kind.compression) +
                               ", width " + std::to_string(width);
      ExpectInPlaceColoursMatch(file, what);
      // Plain byte orders and palettes come as bits; other bit fields as colours.
      const bool bits_expected = kind.bits != 16 && (kind.compression == 0 || kind.masks);
      for (bool invert : {false, true}) {
        const int dark_rows = ExpectDarkBitsMatchColours(file, 480, what, invert);
        EXPECT_EQ(dark_rows, bits_expected ? rows : 0) << what;
      }
    }
  }
}

// Rows longer than the read buffer, and many rows whose size does not divide
// it, come out the same as their colours.
TEST(DarkRows, LongRowsAndManyRowsGiveTheBitsOfTheirColours) {
  uint32_t state = 7;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int32_t width : {100001, 1001}) {
    Builder b;
    b.bits = 24;
    b.width = width;
    b.height = width > 10000 ? 3 : 400;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    for (size_t i = 0; i < stride * static_cast<size_t>(b.height); ++i)
      b.data.push_back(static_cast<uint8_t>((next() >> 24) < 128 ? 0 : 255));
    for (bool invert : {false, true}) ExpectDarkBitsMatchColours(b.Build(), 480, "width " + std::to_string(width), invert);
    ExpectInPlaceColoursMatch(b.Build(), "width " + std::to_string(width));
  }
}

}  // namespace
}  // namespace image::bmp
