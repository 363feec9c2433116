// The dark test, the pixel tests, the coordinate maps and the row hatching.
#include "conversion/convbmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/art.h"

using conversion::ConversionRun;
using conversion::ConversionSettings;
using conversion::DarkMask;
using conversion::IsDarkColor;
using platform::RGB;
using testsupport::MaskFromArt;

TEST(IsDarkColor, ThresholdAndIgnoredTopByte) {
  struct Case { platform::TColor color; bool dark; const char* what; };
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
  for (const Case& c : cases) EXPECT_EQ(IsDarkColor(c.color), c.dark) << c.what;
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
  EXPECT_EQ(DarkMask::FromPicture(platform::Picture::OtherKind(platform::PictureKind::Icon, 32, 32)).Width(), 0);
}

class RunTest : public ::testing::Test {
 protected:
  ConversionSettings settings;
  platform::StringList list;
};

TEST_F(RunTest, PixelTestsAnswerLightOutsideThePicture) {
  DarkMask mask = MaskFromArt({"##.", "#..", "###"});
  ConversionRun run(mask, settings, 23, list);
  EXPECT_TRUE(run.IsDarkPixel(0, 0));
  EXPECT_FALSE(run.IsDarkPixel(-1, 0));
  EXPECT_FALSE(run.IsDarkPixel(0, -1));
  EXPECT_FALSE(run.IsDarkPixel(3, 0));
  EXPECT_FALSE(run.IsDarkPixel(0, 3));
  EXPECT_FALSE(run.IsDarkPixel(INT32_MIN, INT32_MAX));

  EXPECT_TRUE(run.IsDarkRunPixel(0, 0));   // column -1 is light, right neighbour dark
  EXPECT_FALSE(run.IsDarkRunPixel(0, 1));  // dark, both neighbours light
  EXPECT_FALSE(run.IsDarkRunPixel(2, 0));  // light
  EXPECT_TRUE(run.IsDarkRunPixel(2, 2));   // right edge: left neighbour dark

  DarkMask empty;
  ConversionRun none(empty, settings, 23, list);
  EXPECT_FALSE(none.IsDarkPixel(0, 0));
}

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
  for (int scale = 1; scale <= 10; ++scale) {
    settings.Scale = scale;
    EXPECT_EQ(ConversionRun(mask, settings, 23, list).PixelToY(3), 1000);
  }
}

// Hatching: a picture, the options, and the records in order.
struct HatchCase {
  const char* what;
  std::vector<std::string> art;
  int scale;
  bool vertical;
  bool where_necessary;
  bool all;
  std::vector<std::string> records;
  int layer = 23;
};

class Hatching : public ::testing::TestWithParam<HatchCase> {};

TEST_P(Hatching, EmitsTheRecordsInOrder) {
  const HatchCase& c = GetParam();
  ConversionSettings s;
  s.Scale = c.scale;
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

const HatchCase kHatchCases[] = {
    {"no dark pixel", {"...", "..."}, 2, true, true, true, {}},
    {"width 0", {"", ""}, 2, true, true, true, {}},
    {"height 0", {}, 2, true, true, true, {}},
    {"lone pixel at scale 1: never elongated", {"...", ".#.", "..."}, 1, true, true, true, {}},
    {"lone pixel, scale 2, where necessary", {"...", ".#.", "..."}, 2, true, true, false, {"1002 1004 1003 1004 0 23"}},
    {"lone pixel, scale 2, all, no vertical", {"...", ".#.", "..."}, 2, false, true, true, {"1002 1004 1003 1004 0 23"}},
    {"lone pixel, scale 2, no elongation", {"...", ".#.", "..."}, 2, true, false, false, {}},
    {"1x1 dark", {"#"}, 2, true, true, false, {"1000 1002 1001 1002 0 23"}},
    {"1x1 dark on layer 15", {"#"}, 2, true, true, false, {"1000 1002 1001 1002 0 15"}, 15},
    {"run reaching the right edge, scale 1", {"..##"}, 1, true, true, false, {"1002 1001 1003 1001 0 23"}},
    {"run, scale 2, where necessary only", {"..##"}, 2, true, true, false, {"1004 1002 1006 1002 0 23"}},
    {"run, scale 2, elongate all", {"..##"}, 2, true, true, true, {"1004 1002 1007 1002 0 23"}},
    {"whole row, scale 3", {"####"}, 3, true, true, false, {"1000 1003 1009 1003 0 23"}},
    {"middle column, vertical",
     {".#.", ".#.", ".#."}, 2, true, true, false, {"1002 1006 1002 1004 0 23", "1002 1004 1002 1002 0 23"}},
    {"middle column, vertical, joins never elongated",
     {".#.", ".#.", ".#."}, 2, true, true, true, {"1002 1006 1002 1004 0 23", "1002 1004 1002 1002 0 23"}},
    {"middle column, no vertical",
     {".#.", ".#.", ".#."}, 2, false, true, false,
     {"1002 1006 1003 1006 0 23", "1002 1004 1003 1004 0 23", "1002 1002 1003 1002 0 23"}},
    {"diagonal", {"#..", ".#.", "..#"}, 2, true, true, false, {"1000 1006 1002 1004 0 23", "1002 1004 1004 1002 0 23"}},
    {"mirrored diagonal",
     {"..#", ".#.", "#.."}, 2, true, true, false, {"1004 1006 1002 1004 0 23", "1002 1004 1000 1002 0 23"}},
    {"single pixel below a run joins upward",
     {"###", ".#."}, 2, true, true, false, {"1000 1004 1004 1004 0 23", "1002 1002 1002 1004 0 23"}},
    {"single pixel above a run joins downward",
     {".#.", "###"}, 2, true, true, false, {"1002 1004 1002 1002 0 23", "1000 1002 1004 1002 0 23"}},
    {"downward join, then upward join; nothing for the bottom pixel",
     {"###", ".#.", ".#."}, 2, true, true, false,
     {"1000 1006 1004 1006 0 23", "1002 1004 1002 1002 0 23", "1002 1004 1002 1006 0 23"}},
    {"down-right join to the first pixel of a run",
     {"#..", ".##"}, 2, true, true, false, {"1000 1004 1002 1002 0 23", "1002 1002 1004 1002 0 23"}},
    {"down-right before down-left; the left pixel is covered by nothing",
     {".#.", "#.#"}, 2, true, true, false, {"1002 1004 1004 1002 0 23"}},
    {"the same without vertical segments",
     {".#.", "#.#"}, 2, false, true, false,
     {"1002 1004 1003 1004 0 23", "1000 1002 1001 1002 0 23", "1004 1002 1005 1002 0 23"}},
    {"runs across a word boundary and at column 63/64",
     {std::string(63, '.') + "##" + std::string(6, '.') + "#"}, 1, true, true, false,
     {"1063 1001 1064 1001 0 23"}},
    {"a run ending exactly at a 64-column edge",
     {std::string(62, '.') + "##"}, 1, true, true, false, {"1062 1001 1063 1001 0 23"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Hatching, ::testing::ValuesIn(kHatchCases));
