// The dark test, the pixel tests, the coordinate maps and the row hatching.
#include "conversion/hatch.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "image/bmp/decoder.h"
#include "image/rowkernels.h"
#include "support/art.h"
#include "support/examples.h"
#include "support/reference_hatch.h"

using conversion::ConversionRun;
using conversion::ConversionSettings;
using conversion::DarkMask;
using conversion::IsDarkColor;
using image::RGB;
using testsupport::MaskFromArt;

TEST(IsDarkColor, ThresholdAndIgnoredTopByte) {
  struct Case { image::TColor colour; bool dark; const char* what; };
  const Case cases[] = {
      {RGB(0, 0, 0), true, "black"},
      {RGB(160, 160, 160), true, "sum 480 is still dark"},
      {RGB(160, 160, 161), false, "sum 481"},
      {RGB(255, 0, 0), true, "pure red"},
      {RGB(0, 255, 0), true, "pure green"},
      {RGB(0, 0, 255), true, "pure blue"},
      {RGB(255, 255, 0), false, "yellow, sum 510"},
      {RGB(255, 255, 255), false, "white"},
      {0xFF000000u, true, "only bits 24-31 set: sum 0"},
      {0xFFFFFFFFu, false, "an unreadable pixel's value: sum 765"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDarkColor(c.colour), c.dark) << c.what;
}

TEST(DarkMask, FromPictureReadsEveryPixelOnceAndKeepsPaddingClear) {
  // 70 columns: two words a row, the second one partly padding.
  std::vector<std::string> art(2, std::string(70, '#'));
  art[1][69] = '.';
  DarkMask mask = MaskFromArt(art);
  ASSERT_EQ(mask.WordsPerRow(), 2u);
  EXPECT_TRUE(mask.Get(69, 0));
  EXPECT_FALSE(mask.Get(69, 1));
  EXPECT_EQ(mask.Row(0)[1], (uint64_t{1} << 6) - 1);  // bits 64..69 only
  EXPECT_EQ(DarkMask::FromPicture(image::Picture::OtherKind(image::PictureKind::Icon, 32, 32)).Width(), 0);
}

// Random colours near the threshold, with any top byte, at widths around the
// 16- and 64-pixel steps of the vector code, with and without it; under the
// window's rule and under others, inverted ones too.
TEST(DarkMask, SetRowGivesIsDarkColorOfEveryPixel) {
  uint32_t seed = 99;
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
  for (bool simd : {true, false}) {
    image::testing::AllowSimd(simd);
    for (int32_t w : {1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000}) {
      std::vector<image::TColor> pixels;
      for (int32_t i = 0; i < w * 3; ++i) {
        const uint32_t r = next();
        image::TColor c = (r >> 8) % 3 == 0 ? RGB(150 + r % 30, 150 + (r >> 5) % 30, 150 + (r >> 10) % 30)
                                                : ((r >> 9) & 1 ? 0 : 0xFFFFFF);
        pixels.push_back(c | (next() & 0xFF000000u));
      }
      const DarkMask mask = DarkMask::FromPicture(image::Picture(w, 3, pixels));
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < w; ++x)
          ASSERT_EQ(mask.Get(x, y), IsDarkColor(pixels[static_cast<size_t>(y * w + x)])) << w << " " << x << "," << y;
        if (w % 64) {
          EXPECT_EQ(mask.Row(y)[mask.WordsPerRow() - 1] >> (w % 64), 0u) << "padding, width " << w;
        }
      }
      for (const image::DarkRule rule : {image::DarkRule{480, true}, image::DarkRule{470, false},
                                            image::DarkRule{0, true}, image::DarkRule{765, true}}) {
        DarkMask ruled(w, 3);
        for (int32_t y = 0; y < 3; ++y) {
          ruled.SetRow(y, pixels.data() + y * w, rule);
          for (int32_t x = 0; x < w; ++x)
            ASSERT_EQ(ruled.Get(x, y), rule.IsDark(pixels[static_cast<size_t>(y * w + x)]))
                << rule.Limit << (rule.Invert ? " inverted " : " ") << w << " " << x << "," << y;
          if (w % 64) {
            EXPECT_EQ(ruled.Row(y)[ruled.WordsPerRow() - 1] >> (w % 64), 0u)
                << "padding, width " << w << ", limit " << rule.Limit << (rule.Invert ? " inverted" : "");
          }
        }
      }
    }
  }
  image::testing::AllowSimd(true);
}

class RunTest : public ::testing::Test {
 protected:
  ConversionSettings settings;
  platform::StringList list;
};

TEST_F(RunTest, CoordinateMaps) {
  DarkMask mask(3, 3);
  settings.Scale = 2;
  ConversionRun run(mask, settings, 23, list);
  EXPECT_EQ(run.PixelToY(0), 1006);
  EXPECT_EQ(run.PixelToY(1), 1004);
  EXPECT_EQ(run.PixelToY(2), 1002);
  EXPECT_EQ(run.PixelToY(3), 1000);
  EXPECT_EQ(run.PixelToX(0), 1000);
  EXPECT_EQ(run.PixelToX(1), 1002);
  EXPECT_EQ(run.PixelToX(2), 1004);

  DarkMask one(1, 1);
  settings.Scale = 1;
  ConversionRun run1(one, settings, 23, list);
  EXPECT_EQ(run1.PixelToY(0), 1001);
  EXPECT_EQ(run1.PixelToX(0), 1000);
  for (int pitch = 1; pitch <= 10; ++pitch) {
    settings.Scale = pitch;
    EXPECT_EQ(ConversionRun(mask, settings, 23, list).PixelToY(3), 1000);
  }
}

using testsupport::HatchCase;

class Hatching : public ::testing::TestWithParam<HatchCase> {};

TEST_P(Hatching, EmitsTheRecordsInOrder) {
  const HatchCase& c = GetParam();
  ConversionSettings s;
  s.Scale = c.pitch;
  s.VerticalSegments = c.vertical;
  s.ElongateWhereNecessary = c.where_necessary;
  s.ElongateAll = c.all;
  DarkMask mask = MaskFromArt(c.art);
  platform::StringList list;
  ConversionRun run(mask, s, c.layer, list);
  run.HatchRows();
  std::vector<std::string> got;
  for (const platform::UString& line : list.Lines()) {
    std::string text = platform::Utf16ToUtf8(line);
    ASSERT_EQ(text.rfind("      (", 0), 0u) << text;
    ASSERT_EQ(text.back(), ')');
    got.push_back(text.substr(7, text.size() - 8));
  }
  EXPECT_EQ(got, c.records) << c.what;
  EXPECT_EQ(run.SegmentCount(), c.records.size());
}


INSTANTIATE_TEST_SUITE_P(Cases, Hatching, ::testing::ValuesIn(testsupport::kHatchCases));

std::vector<std::string> Hatch(const image::Picture& picture, const ConversionSettings& s) {
  const DarkMask mask = DarkMask::FromPicture(picture);
  platform::StringList list;
  ConversionRun run(mask, s, s.SegmentLayer(), list);
  run.HatchRows();
  std::vector<std::string> got;
  for (const auto& line : list.Lines()) got.push_back(platform::Utf16ToUtf8(line));
  return got;
}

// Beyond 2^19 columns or rows the coordinates' texts are not tabled but
// formatted as each record is written: records of every kind there, at the
// far end too, under both kinds of elongation.
TEST(HatchRows, PicturesOfMoreThan2To19ColumnsOrRowsMatchThePlainScan) {
  const int32_t beyond = (int32_t{1} << 19) + 5;
  for (const auto& [w, h] : {std::pair{beyond, 4}, std::pair{4, beyond}}) {
    uint32_t seed = 77;
    auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
    std::vector<image::TColor> pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFFFFFF);
    for (image::TColor& p : pixels)
      if ((next() >> 8) % 100 < 3) p = 0;
    // At the last column and row: a run, single pixels joined to each other,
    // and one that may stand alone.
    auto set = [&](int32_t x, int32_t y) {
      pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = 0;
    };
    set(w - 1, h - 1), set(w - 2, h - 1), set(w - 1, h - 3), set(w - 1, h - 4), set(w - 4, h - 2);
    const image::Picture picture(w, h, pixels);
    for (const auto& [pitch, all] : {std::pair{10, true}, std::pair{3, false}}) {
      ConversionSettings s;
      s.Scale = pitch;
      s.ElongateAll = all;
      const std::vector<std::string> got = Hatch(picture, s);
      ASSERT_GT(got.size(), 1000u);
      EXPECT_EQ(got, testsupport::ReferenceHatch(picture, s, s.SegmentLayer()).Records())
          << w << " x " << h << " at pitch " << pitch;
    }
  }
}

// Random pictures of every density and of widths around the word size,
// under every option combination, against the plain position-by-position scan.
TEST(HatchRows, MatchesThePlainScanOnRandomPictures) {
  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    const int32_t w = 1 + static_cast<int32_t>(next() >> 8) % 140;
    const int32_t h = 1 + static_cast<int32_t>(next() >> 8) % 12;
    const uint32_t density = next() % 101;
    std::vector<image::TColor> pixels;
    for (int32_t i = 0; i < w * h; ++i) {
      // Grey levels around the threshold, and colours with the top byte set.
      uint32_t v = (next() >> 8) % 100 < density ? 0 : 0xFFFFFF;
      if (next() % 7 == 0) v = RGB(160, 160, 160 + next() % 2) | ((next() & 1) << 24);
      pixels.push_back(v);
    }
    image::Picture picture(w, h, pixels);
    ConversionSettings s;
    s.Scale = 1 + static_cast<int>(next() % 10);
    s.FileFormatIndex = 0;
    s.VerticalSegments = next() & 1;
    s.ElongateWhereNecessary = next() & 1;
    s.ElongateAll = next() & 1;
    ASSERT_EQ(Hatch(picture, s), testsupport::ReferenceHatch(picture, s, 15).Records())
        << "round " << round << ": " << w << "x" << h << " density " << density;
  }
}

// Runs of dark and light colours starting and ending at every position
// around the word steps: the mask from a picture held as runs equals the
// colours' thresholds, pixel by pixel, with the padding clear.
TEST(DarkMask, FromRunsEqualsFromColours) {
  uint32_t seed = 5;
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
  const image::TColor dark[] = {0, RGB(160, 160, 160), 0xFF000000u, RGB(100, 200, 180)};
  const image::TColor light[] = {0xFFFFFF, RGB(161, 160, 160), RGB(255, 0, 255)};
  for (int32_t w : {1, 63, 64, 65, 128, 129, 200, 1000}) {
    const int32_t h = 60;
    std::vector<image::TColor> pixels;
    for (int32_t y = 0; y < h; ++y) {
      // Row y: runs of length 1 + y and random lengths, the colours taking turns.
      bool d = y % 2;
      for (int32_t x = 0; x < w; d = !d) {
        const int32_t n = y < 30 ? 1 + y : 1 + static_cast<int32_t>(next() % 150);
        const image::TColor c = d ? dark[next() % std::size(dark)] : light[next() % std::size(light)];
        for (int32_t k = 0; k < n && x < w; ++k, ++x) pixels.push_back(c);
      }
    }
    const image::Picture picture(w, h, pixels);
    bool some_runs = false;
    for (int32_t y = 0; y < h; ++y) some_runs = some_runs || picture.Stored(y).colours == nullptr;
    EXPECT_EQ(some_runs, w >= image::kMinRunsWidth) << w;
    const DarkMask mask = DarkMask::FromPicture(picture);
    DarkMask plain(w, h);
    for (int32_t y = 0; y < h; ++y) plain.SetRow(y, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x)
        ASSERT_EQ(mask.Get(x, y), IsDarkColor(pixels[static_cast<size_t>(y * w + x)])) << w << " " << x << "," << y;
      for (size_t i = 0; i < mask.WordsPerRow(); ++i) ASSERT_EQ(mask.Row(y)[i], plain.Row(y)[i]) << w << " " << y;
    }
  }
}
