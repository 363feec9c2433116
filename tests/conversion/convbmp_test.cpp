// The dark test, the pixel tests, the coordinate maps and the row hatching.
#include "conversion/convbmp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/art.h"
#include "support/examples.h"
#include "support/reference_hatch.h"

using conversion::ConversionRun;
using conversion::ConversionSettings;
using conversion::DarkMask;
using conversion::IsDarkColor;
using platform::RGB;
using testsupport::MaskFromArt;

// Checks the conversion from single colours up to whole pictures: the dark test, the mask built
// with it, a run's pixel tests and coordinate maps, and the records HatchRows writes. A
// ConversionRun is given a mask, settings, a layer and a string list, and the hatching tests read
// the list after HatchRows. Pictures drawn as text are compared with listed records, random ones
// with what ReferenceHatch gives for the same picture and settings.
TEST(IsDarkColor, ThresholdAndIgnoredTopByte) {
  struct Case { platform::TColor color; bool dark; const char* what; };
  // The three channels count alike, so pure green is as dark as pure blue. The limit lies between
  // 3 * 160 = 480 and 481.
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
  // An ASSERT, because Row(0)[1] below would read past a row of one word.
  ASSERT_EQ(mask.WordsPerRow(), 2u);
  EXPECT_TRUE(mask.Get(69, 0));
  EXPECT_FALSE(mask.Get(69, 1));
  // Row 0 is dark throughout, so its second word has 70 - 64 = 6 bits set, the value 63. A bit set
  // above them would stand for a column the picture does not have.
  EXPECT_EQ(mask.Row(0)[1], (uint64_t{1} << 6) - 1);  // bits 64..69 only
  // A picture of another kind gives an empty mask, even though it states a size of 32 by 32.
  EXPECT_EQ(DarkMask::FromPicture(platform::Picture::OtherKind(platform::PictureKind::Icon, 32, 32)).Width(), 0);
}

// GoogleTest makes a new fixture for each test, so a Scale set in one does not reach the next.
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
  // Far outside on both axes: an index computed from these before the range check could overflow.
  EXPECT_FALSE(run.IsDarkPixel(INT32_MIN, INT32_MAX));

  EXPECT_TRUE(run.IsDarkRunPixel(0, 0));   // column -1 is light, right neighbour dark
  // The pixels above and below this one are dark, so the answer shows that only neighbours in the
  // same row count.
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
  // Y grows upwards while rows count downwards: 1000 + (3 - 0) * 2 = 1006 for row 0. Row 3, one
  // past the last, lands on the base 1000. X is 1000 + column * Scale.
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
  // For the row equal to the height the factor is 3 - 3 = 0, so the scale must not matter.
  for (int scale = 1; scale <= 10; ++scale) {
    settings.Scale = scale;
    EXPECT_EQ(ConversionRun(mask, settings, 23, list).PixelToY(3), 1000);
  }
}

using testsupport::HatchCase;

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
    // These checks guard the cut below, which drops 7 characters in front and 1 behind: a line of
    // 10 characters leaves 10 - 8 = 2. On a shorter line the subtraction could wrap or substr
    // throw.
    ASSERT_EQ(text.rfind("      (", 0), 0u) << text;
    ASSERT_EQ(text.back(), ')');
    got.push_back(text.substr(7, text.size() - 8));
  }
  EXPECT_EQ(got, c.records) << c.what;
  // The run's own count must agree with the list, one line for each record.
  EXPECT_EQ(run.SegmentCount(), c.records.size());
}


INSTANTIATE_TEST_SUITE_P(Cases, Hatching, ::testing::ValuesIn(testsupport::kHatchCases));

// Random pictures of every density and of widths around the word size,
// under every option combination, against the plain position-by-position scan.
TEST(HatchRows, MatchesThePlainScanOnRandomPictures) {
  // A fixed seed, so a failing round can be repeated; the unsigned arithmetic wraps by definition.
  uint32_t seed = 12345;
  auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
  for (int round = 0; round < 300; ++round) {
    // The shift leaves 24 bits, so the cast cannot turn negative and the width stays within 1 to
    // 140, which is one to three words a row.
    const int32_t w = 1 + static_cast<int32_t>(next() >> 8) % 140;
    const int32_t h = 1 + static_cast<int32_t>(next() >> 8) % 12;
    // 0 to 100 inclusive: in the first draw below, 0 makes every pixel light and 100 every pixel
    // dark.
    const uint32_t density = next() % 101;
    std::vector<platform::TColor> pixels;
    for (int32_t i = 0; i < w * h; ++i) {
      // Grey levels around the threshold, and colours with the top byte set.
      uint32_t v = (next() >> 8) % 100 < density ? 0 : 0xFFFFFF;
      // The sum is 480 or 481, the last dark value or the first light one, and bit 24 must not
      // change the answer.
      if (next() % 7 == 0) v = RGB(160, 160, 160 + next() % 2) | ((next() & 1) << 24);
      pixels.push_back(v);
    }
    platform::Picture picture(w, h, pixels);
    // The run sees only this mask, while the reference reads the picture, so an error in building
    // the mask shows up as well.
    DarkMask mask = DarkMask::FromPicture(picture);
    ConversionSettings s;
    s.Scale = 1 + static_cast<int>(next() % 10);
    s.VerticalSegments = next() & 1;
    s.ElongateWhereNecessary = next() & 1;
    s.ElongateAll = next() & 1;
    platform::StringList list;
    ConversionRun run(mask, s, 15, list);
    run.HatchRows();
    std::vector<std::string> got;
    for (const auto& line : list.Lines()) got.push_back(platform::Utf16ToUtf8(line));
    // Whole lines are compared here, with the blanks and brackets that the Hatching test cuts off.
    // ASSERT stops at the first round that differs.
    ASSERT_EQ(got, testsupport::ReferenceHatch(picture, s, 15).Records())
        << "round " << round << ": " << w << "x" << h << " density " << density;
  }
}
