// JPEG files made by other tools decode to the pixels of libjpeg-turbo's own
// djpeg, upright; damaged ones are refused with their reason.
#include "image/jpeg/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/jpeg/exif.h"
#include "image/load.h"
#include "image/rowkernels.h"
#include "platform/errors.h"
#include "support/fixtures.h"
#include "support/rowcollector.h"

// The Windows build has no JPEG writer to make files with (its reader is the
// system's codec): the CMYK files below are made in the other build only.
#ifndef _WIN32
#include <jpeglib.h>
#endif

namespace image::jpeg {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::RowCollector;

const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/jpeg/";

void DecodeBytes(const Bytes& file, RowSink& sink, uint64_t max_pixels = kMaxMaskPixels) {
  platform::MemorySource source(file.data(), file.size());
  Decode(source, sink, max_pixels);
}

std::vector<std::string> FixtureNames() { return testsupport::FixtureNames(kFixtures, ".jpg"); }

class FixtureTest : public ::testing::TestWithParam<std::string> {};

int Luma(TColor c) { return static_cast<int>((299 * (c & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * ((c >> 16) & 0xFF) + 500) / 1000); }

TEST_P(FixtureTest, DecodesThePixelsOfDjpegsBitmapUpright) {
  const std::string& name = GetParam();
  const Bytes file = ReadFileBytes(kFixtures + name + ".jpg");
  const Bytes bmp = ReadFileBytes(kFixtures + name + ".bmp");
  platform::MemorySource bmp_source(bmp.data(), bmp.size());
  const Picture expected = DecodeBitmap(bmp_source, kMaxPicturePixels);
  RowCollector sink;
  DecodeBytes(file, sink);
  ASSERT_EQ(sink.begins, 1);
  ASSERT_EQ(sink.width, expected.Width());
  ASSERT_EQ(sink.height, expected.Height());
  EXPECT_TRUE(sink.EveryRowOnce());
  EXPECT_EQ(std::count(sink.ways.begin(), sink.ways.end(), "row"), sink.height) << "no alpha in a JPEG";
  // Where the system's codec upsamples subsampled colour its own way, the
  // brightness of every pixel is still djpeg's, within what clamping the
  // colours leaves of it.
  const bool exact = !(testsupport::kSystemJpegCodec && testsupport::JpegSubsampled(file));
  int wrong = 0;
  for (int32_t y = 0; y < sink.height; ++y)
    for (int32_t x = 0; x < sink.width; ++x) {
      const TColor got = sink.At(x, y), want = expected.Pixel(x, y);
      const bool same = exact ? got == want : std::abs(Luma(got) - Luma(want)) <= 8;
      if (!same && ++wrong < 5)
        ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << got << " not " << want;
    }

  // Straight into dark bits, the same motif under several rules.
  for (int limit : {0, 300, 480, 765}) {
    RowCollector dark(false, limit);
    DecodeBytes(file, dark);
    ASSERT_TRUE(dark.EveryRowOnce());
    // A picture mirrored or turned half round comes as colours, a row at a
    // time; one turned a quarter as the bits it was held as.
    const bool as_dark = std::count(dark.ways.begin(), dark.ways.end(), "dark") == dark.height;
    const bool row_by_row = name == "orientation-2" || name == "orientation-3" || name == "orientation-4";
    EXPECT_EQ(as_dark, !row_by_row);
    std::vector<uint64_t> bits(dark.bits.size()), got(dark.bits.size());
    for (int32_t y = 0; y < sink.height; ++y) {
      const size_t at = static_cast<size_t>(sink.width) * y, w = static_cast<size_t>(sink.width);
      DarkBitsOfColours(sink.pixels.data() + at, w, DarkRule{limit, false}, bits.data() + dark.words * y);
      DarkBitsOfColours(dark.pixels.data() + at, w, DarkRule{limit, false}, got.data() + dark.words * y);
    }
    EXPECT_EQ(as_dark ? dark.bits : got, bits) << limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(FixtureNames()), testsupport::FixtureTestName);

TEST(FixtureFolder, HoldsEveryKind) {
  const std::vector<std::string> names = FixtureNames();
  for (const char* name : {"baseline-444", "baseline-420", "progressive-422", "grey", "cmyk-adobe", "restart",
                           "density-300dpi", "orientation-1", "orientation-5", "orientation-8"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << kFixtures << name;
}

TEST(Orientation, TheTagExiftoolSetIsReadAndTheSidesSwapFrom5On) {
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const Bytes file = ReadFileBytes(kFixtures + "orientation-" + std::to_string(n) + ".jpg");
    EXPECT_EQ(JpegOrientation(file.data(), file.size()), n);
    RowCollector sink;
    DecodeBytes(file, sink);
    EXPECT_EQ(sink.width, n >= 5 ? 23 : 41);
    EXPECT_EQ(sink.height, n >= 5 ? 41 : 23);
  }
  // A stray byte before a marker is skipped, as the decoders skip it.
  Bytes stray = ReadFileBytes(kFixtures + "orientation-6.jpg");
  stray.insert(stray.begin() + 2, 0x00);
  EXPECT_EQ(JpegOrientation(stray.data(), stray.size()), 6);
  RowCollector sink;
  DecodeBytes(stray, sink);
  EXPECT_EQ(sink.width, 23);
}

TEST(Resolution, ComesFromTheJfifDensity) {
  RowCollector with, without;
  DecodeBytes(ReadFileBytes(kFixtures + "density-300dpi.jpg"), with);
  DecodeBytes(ReadFileBytes(kFixtures + "baseline-444.jpg"), without);
  EXPECT_EQ(with.x_per_metre, 11811u);  // 300 pixels an inch
  EXPECT_EQ(with.y_per_metre, 11811u);
  EXPECT_EQ(without.x_per_metre, 0u);
  EXPECT_EQ(PixelsPerMetre(1, 72), 2835u);
  EXPECT_EQ(PixelsPerMetre(2, 118), 11800u);
  EXPECT_EQ(PixelsPerMetre(0, 1), 0u);
  EXPECT_EQ(PixelsPerMetre(1, 65535), 2580118u);
}

TEST(Cmyk, InksLeaveTheLightOfTheirOppositeColour) {
  EXPECT_EQ(CmykToRgb(0, 0, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(CmykToRgb(0, 0, 0, 255), RGB(0, 0, 0));
  EXPECT_EQ(CmykToRgb(255, 0, 0, 0), RGB(0, 255, 255));          // cyan
  EXPECT_EQ(CmykToRgb(0, 255, 255, 0), RGB(255, 0, 0));          // red
  EXPECT_EQ(CmykToRgb(128, 0, 64, 128), RGB(63, 127, 95));  // 127 x 127 / 255 = 63.25, 255 x 127 / 255, 191 x 127 / 255 = 95.1
  EXPECT_EQ(Ink(0, true), 255u);
  EXPECT_EQ(Ink(0, false), 0u);
}

#ifndef _WIN32
// A CMYK JPEG of 16 x 8 pixels made by the library itself, with Adobe's
// marker and the inks stored inverted, as Photoshop and ImageMagick write
// them, or without it and the inks as they are.
Bytes CmykJpeg(const std::vector<std::array<uint8_t, 4>>& inks, bool adobe) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = 16;
  info.image_height = 8;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, JCS_CMYK);
  jpeg_set_quality(&info, 100, TRUE);
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(16 * 4);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x)
      for (int k = 0; k < 4; ++k) {
        const uint8_t ink = inks[static_cast<size_t>((y / 4) * 4 + x / 4)][static_cast<size_t>(k)];
        row[static_cast<size_t>(4 * x + k)] = adobe ? static_cast<uint8_t>(255 - ink) : ink;
      }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

TEST(Cmyk, InvertedInksAreReadByAdobesMarkerAndPlainOnesWithout) {
  // Eight blocks of 4 x 4 pixels, each of one ink mix.
  const std::vector<std::array<uint8_t, 4>> inks = {
      {0, 0, 0, 0},     {255, 0, 0, 0}, {0, 255, 0, 0},   {0, 0, 255, 0},
      {0, 0, 0, 255},   {0, 255, 255, 0}, {128, 0, 64, 128}, {40, 80, 120, 20}};
  for (bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe's, inverted" : "plain");
    RowCollector sink;
    DecodeBytes(CmykJpeg(inks, adobe), sink);
    ASSERT_EQ(sink.width, 16);
    for (size_t block = 0; block < inks.size(); ++block) {
      const auto& i = inks[block];
      const TColor want = CmykToRgb(i[0], i[1], i[2], i[3]);
      // The block's middle, away from the edges the compression blurs; quality
      // 100 leaves a sample within a few steps.
      const TColor got = sink.At(static_cast<int32_t>(block % 4 * 4 + 1), static_cast<int32_t>(block / 4 * 4 + 1));
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3)
            << "block " << block << ": " << std::hex << got << " not " << want;
    }
  }
}
#endif

// --- Files that are not valid JPEGs.

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); }

// The offset of the first scan's data.
size_t ScanData(const Bytes& b) {
  for (size_t i = 2; i + 3 < b.size();) {
    const size_t length = (size_t{b[i + 2]} << 8) | b[i + 3];
    if (b[i + 1] == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  return 0;
}

// The frame header (SOF0) with another width and height.
Bytes WithSize(Bytes b, uint32_t width, uint32_t height) {
  for (size_t i = 2; i + 9 < b.size();) {
    const size_t length = (size_t{b[i + 2]} << 8) | b[i + 3];
    if (b[i + 1] == 0xC0) {
      b[i + 5] = static_cast<uint8_t>(height >> 8), b[i + 6] = static_cast<uint8_t>(height);
      b[i + 7] = static_cast<uint8_t>(width >> 8), b[i + 8] = static_cast<uint8_t>(width);
      return b;
    }
    i += 2 + length;
  }
  ADD_FAILURE() << "no frame header";
  return b;
}

// Where the n-th scan's start marker stands (n from 1).
size_t NthScan(const Bytes& file, int n) {
  for (size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA && --n == 0) return i;
  ADD_FAILURE() << "too few scans";
  return file.size();
}

TEST(BadFiles, AreRefusedWithTheirReason) {
  const Bytes good = ReadFileBytes(kFixtures + "baseline-444.jpg");
  const Bytes progressive = ReadFileBytes(kFixtures + "progressive-422.jpg");
  const Bytes png = ReadFileBytes(std::string(VESMARK_TEST_DATA) + "/png/rgb-8.png");
  const size_t data = ScanData(good);
  ASSERT_GT(data, 0u);
  Bytes marker_inside = good;
  marker_inside[data + 40] = 0xFF, marker_inside[data + 41] = 0xD0 + 3;  // a restart marker out of place
  Bytes garbled = good;
  for (size_t i = data + 10; i + 2 < garbled.size(); ++i) garbled[i] = static_cast<uint8_t>(i * 37 % 255);
  const struct {
    const char* what;
    Bytes file;
    const char* reason;  // "": the library's own words
  } cases[] = {
      {"empty", {}, "not a JPEG file"},
      {"a PNG", png, "not a JPEG file"},
      {"the start marker only", Cut(good, 2), "the file ends inside the image data"},
      {"cut inside the header", Cut(good, data / 2), ""},
      {"cut inside the image data", Cut(good, data + (good.size() - data) / 2), "the file ends inside the image data"},
      {"progressive, cut after its first scans", Cut(progressive, progressive.size() * 2 / 3),
       "the file ends inside the image data"},
      {"without its end marker", Cut(good, good.size() - 2), "the file ends inside the image data"},
      {"progressive, cut where a scan begins", Cut(progressive, NthScan(progressive, 4)),
       "the file ends inside the image data"},
      {"a marker inside the image data", marker_inside, ""},
  // The system's codec on Windows shows garbled Huffman codes as it decodes
  // them, as viewers do; only libjpeg's warnings tell the other build.
#ifndef _WIN32
      {"garbled image data", garbled, ""},
#endif
      {"width 0", WithSize(good, 0, 23), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RowCollector sink;
    testsupport::ExpectRefused([&] { DecodeBytes(c.file, sink); }, "JPEG image is not valid", c.reason);
  }
}

TEST(BadFiles, AProgressiveFileOfTooManyScansIsRefused) {
  // The scan that refines the DC coefficients by one bit, again and again:
  // each costs a pass over the picture's coefficients, whatever its few bytes.
  const Bytes file = ReadFileBytes(kFixtures + "progressive-422.jpg");
  Bytes refinement;
  for (size_t i = 2; i + 3 < file.size() && file[i] == 0xFF && file[i + 1] != 0xD9;) {
    const size_t length = (size_t{file[i + 2]} << 8) | file[i + 3];
    size_t end = i + 2 + length;
    if (file[i + 1] == 0xDA) {
      // The scan's data run to the next marker (not a stuffed 0 or a restart).
      while (end + 1 < file.size() && !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] & 0xF8) != 0xD0))
        ++end;
      const size_t components = file[i + 4], spectral = i + 5 + 2 * components;
      if (file[spectral] == 0 && (file[spectral + 2] >> 4) != 0)  // Ss 0, Ah above 0
        refinement.assign(file.begin() + static_cast<ptrdiff_t>(i), file.begin() + static_cast<ptrdiff_t>(end));
    }
    i = end;
  }
  ASSERT_FALSE(refinement.empty());
  Bytes many(file.begin(), file.end() - 2);  // without the end marker
  for (int k = 0; k < 600; ++k) many.insert(many.end(), refinement.begin(), refinement.end());
  many.insert(many.end(), {0xFF, 0xD9});
  RowCollector sink;
  try {
    DecodeBytes(many, sink);
    ADD_FAILURE() << "accepted";
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_EQ(e.Detail(), "more than 500 scans");
  }
  EXPECT_EQ(sink.begins, 0);
}

TEST(BadFiles, ALargeClaimIsRefusedBeforeAnyRowIsMade) {
  const Bytes huge = WithSize(ReadFileBytes(kFixtures + "baseline-444.jpg"), 60000, 60000);
  RowCollector sink;
  try {
    DecodeBytes(huge, sink, uint64_t{1} << 26);
    ADD_FAILURE() << "accepted";
  } catch (const platform::EPictureTooLarge& e) {
    EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("JPEG image is too large: 60000 x 60000 pixels"),
              std::string::npos)
        << platform::Utf16ToUtf8(e.Message());
  }
  EXPECT_EQ(sink.begins, 0);
}

}  // namespace
}  // namespace image::jpeg
