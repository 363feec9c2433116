// GIF files made by ImageMagick decode to its pixels of their first frame;
// damaged ones are refused with their reason.
#include "image/gif/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "image/rowkernels.h"
#include "platform/errors.h"
#include "support/fixtures.h"
#include "support/rowcollector.h"

namespace image::gif {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::RowCollector;

// The path ends in a slash, so a bare fixture name can be appended to it. Each fixture is a pair:
// name.gif and name.rgba, the expected pixels.
const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/gif/";

void DecodeBytes(const Bytes& file, RowSink& sink, uint64_t max_pixels = kMaxMaskPixels) {
  platform::MemorySource source(file.data(), file.size());
  Decode(source, sink, max_pixels);
}

std::vector<std::string> FixtureNames() { return testsupport::FixtureNames(kFixtures, ".gif"); }

// Decides both which row call is expected and whether opaque pixels carry 0xFF in their top byte.
// A new fixture with see-through pixels has to be named here, or its comparison fails.
bool HasTransparency(const std::string& name) { return name == "transparent" || name == "partial-frame"; }

class FixtureTest : public ::testing::TestWithParam<std::string> {};

// Decodes the same file three times: with alpha against the .rgba file, then as plain colours and
// as dark bits, which are checked against each other.
TEST_P(FixtureTest, DecodesTheFirstFrameAsImageMagickDoes) {
  const std::string& name = GetParam();
  const Bytes file = ReadFileBytes(kFixtures + name + ".gif");
  const Bytes rgba = ReadFileBytes(kFixtures + name + ".rgba");
  RowCollector sink;
  DecodeBytes(file, sink);
  ASSERT_EQ(sink.begins, 1);
  ASSERT_EQ(sink.width, 41);
  ASSERT_EQ(sink.height, 23);
  ASSERT_EQ(rgba.size(), size_t{41 * 23 * 4});
  EXPECT_TRUE(sink.EveryRowOnce());
  // Rows must arrive from top to bottom even for the interlaced fixture, whose data hold them in
  // another order.
  EXPECT_TRUE(std::is_sorted(sink.order.begin(), sink.order.end()));
  EXPECT_EQ(sink.ways.front(), HasTransparency(name) ? "alpha" : "row");
  int wrong = 0;
  for (size_t i = 0; i < sink.pixels.size(); ++i) {
    const TColor c = sink.pixels[i];
    const uint8_t* e = rgba.data() + 4 * i;
    // Opacity is all or nothing; the colour of a transparent pixel is not seen.
    const TColor want = e[3] == 0 ? 0 : RGB(e[0], e[1], e[2]) | (HasTransparency(name) ? 0xFF000000u : 0);
    // For a see-through pixel only the top byte is compared, and it must be 0. An opaque red one
    // in the transparent fixture must be exactly 0xFF0000FF.
    const TColor got = e[3] == 0 ? c & 0xFF000000u : c;
    // Counts every mismatch but prints only the first four, so a wholly wrong picture doesn't
    // flood the log.
    if (got != want && ++wrong < 5) ADD_FAILURE() << "pixel " << i << ": " << std::hex << c << " not " << want;
  }

  // Without alpha: colours, or dark bits, for every row.
  RowCollector colours(false), dark(false, 480);
  DecodeBytes(file, colours);
  DecodeBytes(file, dark);
  EXPECT_EQ(std::count(colours.ways.begin(), colours.ways.end(), "row"), 23);
  EXPECT_EQ(std::count(dark.ways.begin(), dark.ways.end(), "dark"), 23);
  std::vector<uint64_t> bits(dark.bits.size());
  for (int32_t y = 0; y < 23; ++y)
    DarkBitsOfColours(colours.pixels.data() + 41 * y, 41, DarkRule{}, bits.data() + dark.words * static_cast<size_t>(y));
  // Holds only if DarkRule{} judges these colours as the collector's limit of 480 does.
  EXPECT_EQ(dark.bits, bits);
  // See-through pixels are left out, since without alpha they show a stored colour that the first
  // decode need not give.
  for (size_t i = 0; i < colours.pixels.size(); ++i)
    if (rgba[4 * i + 3] == 255) {
      EXPECT_EQ(colours.pixels[i], sink.pixels[i] & 0xFFFFFF) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(FixtureNames()), testsupport::FixtureTestName);

// The parameterised cases come from whatever the folder holds, so a lost file would merely drop
// its case. This list makes the loss a failure.
TEST(FixtureFolder, HoldsEveryKind) {
  const std::vector<std::string> names = FixtureNames();
  for (const char* name : {"palette-2", "palette-16", "palette-256", "interlaced", "transparent", "gif87a", "animated",
                           "partial-frame"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << kFixtures << name;
}

TEST(Transparency, WithoutAlphaTheStoredColoursShow) {
  // Outside the partial frame: the screen's background colour (entry 0 of
  // its table); inside it, its black.
  RowCollector sink(false);
  DecodeBytes(ReadFileBytes(kFixtures + "partial-frame.gif"), sink);
  const Bytes file = ReadFileBytes(kFixtures + "partial-frame.gif");
  // Byte 11 is the background's index and the table starts at byte 13 with three bytes a colour,
  // so index 0 reads bytes 13 to 15.
  const TColor background = RGB(file[13 + 3 * file[11]], file[14 + 3 * file[11]], file[15 + 3 * file[11]]);
  EXPECT_EQ(sink.At(0, 0), background);
  EXPECT_EQ(sink.At(9, 4), RGB(0, 0, 0));
  EXPECT_EQ(sink.At(20, 9), RGB(0, 0, 0));
  EXPECT_EQ(sink.At(21, 9), background);
}

// --- Files that are not valid GIFs.

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<ptrdiff_t>(n)); }

// The first image descriptor (after the colour table and any extensions).
size_t FirstFrame(const Bytes& b) {
  // The low three bits n give a table of 3 << (n + 1) bytes: n = 3 means 16 colours, 48 bytes, and
  // the next block at 61.
  size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
  while (at < b.size() && b[at] == 0x21) {
    // Steps over the introducer and label, then over sub-blocks, each a length byte and its data,
    // up to the zero length that ends them.
    at += 2;
    while (at < b.size() && b[at]) at += 1 + b[at];
    ++at;
  }
  return at;
}

TEST(BadFiles, AreRefusedWithTheirReason) {
  const Bytes good = ReadFileBytes(kFixtures + "palette-16.gif");
  const Bytes png = ReadFileBytes(std::string(VESMARK_TEST_DATA) + "/png/rgb-8.png");
  const size_t frame = FirstFrame(good);
  ASSERT_EQ(good[frame], 0x2C);
  Bytes no_image = Cut(good, frame);
  no_image.push_back(0x3B);  // the trailer
  Bytes garbled = good;
  // Starts past the ten-byte descriptor, the code size and the first sub-block's length, given no
  // local colour table, and spares the last two bytes.
  for (size_t i = frame + 12; i + 2 < garbled.size(); ++i) garbled[i] = static_cast<uint8_t>(i * 37 % 251);
  Bytes empty_frame = good;
  empty_frame[frame + 5] = empty_frame[frame + 6] = 0;  // width 0
  // The short cuts follow the layout: 9 bytes end within the 13 of signature and screen
  // descriptor, and 16 leave just one colour of the table.
  const struct {
    const char* what;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"empty", {}, "the file ends inside its header"},
      {"a PNG", png, "not a GIF file"},
      {"cut inside the screen descriptor", Cut(good, 9), "the file ends inside its header"},
      {"cut inside the screen's colour table", Cut(good, 16), "the file ends inside its header"},
      {"no image before the trailer", no_image, "the file holds no image"},
      {"cut inside the image data", Cut(good, good.size() - 30), "the file ends inside the image data"},
      {"garbled image data", garbled, ""},
      {"a frame of width 0", empty_frame, "a frame of width or height zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RowCollector sink;
    testsupport::ExpectRefused([&] { DecodeBytes(c.file, sink); }, "GIF image is not valid", c.reason);
  }
}

// Screen and frame each state a size of their own, so each is inflated in turn and must be refused
// alone.
TEST(BadFiles, ALargeClaimIsRefusedBeforeAnyRowIsMade) {
  Bytes screen = ReadFileBytes(kFixtures + "palette-16.gif");
  screen[6] = screen[7] = screen[8] = screen[9] = 0xFF;  // a screen of 65535 x 65535
  Bytes frame = ReadFileBytes(kFixtures + "palette-16.gif");
  const size_t at = FirstFrame(frame);
  frame[at + 5] = frame[at + 6] = frame[at + 7] = frame[at + 8] = 0xFF;  // a frame of 65535 x 65535
  for (const Bytes& file : {screen, frame}) {
    RowCollector sink;
    try {
      // The limit is 67,108,864 pixels, while 65535 x 65535 is 4,294,836,225.
      DecodeBytes(file, sink, uint64_t{1} << 26);
      ADD_FAILURE() << "accepted";
    } catch (const platform::EPictureTooLarge& e) {
      EXPECT_NE(platform::Utf16ToUtf8(e.Message()).find("GIF image is too large: 65535 x 65535 pixels"),
                std::string::npos)
          << platform::Utf16ToUtf8(e.Message());
    }
    // The sink was never started, so the size was checked before any output.
    EXPECT_EQ(sink.begins, 0);
  }
}

}  // namespace
}  // namespace image::gif
