// SVG documents drawn at any size: the pixels of rsvg-convert at that size,
// a band at a time or whole alike, nothing outside the document read.
#include "image/svg/document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png/decoder.h"
#include "platform/errors.h"
#include "support/fixtures.h"
#include "support/rowcollector.h"
#include "support/tempdir.h"

namespace image::svg {
namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::RowCollector;
namespace fs = std::filesystem;

const std::string kFixtures = std::string(VESMARK_TEST_DATA) + "/svg/";

// The source is a local and the text may be a temporary of the caller, so the Document that comes
// back has to hold all it needs for a later Render.
Document Parse(const std::string& text) {
  platform::MemorySource source(text.data(), text.size());
  return Document(source);
}
Document ParseFile(const std::string& name) {
  const Bytes b = ReadFileBytes(kFixtures + name);
  platform::MemorySource source(b.data(), b.size());
  return Document(source);
}

TEST(OwnSize, IsTheWidthAndHeightInTheirUnitsElseTheViewBox) {
  // Dividing by 25.4 turns millimetres into inches: 30 mm is 30 / 25.4 * 96, about 113.39 pixels,
  // and 12 mm about 45.35.
  const struct {
    const char* name;
    double width, height;  // CSS pixels of 1/96 inch
  } cases[] = {
      {"shapes.svg", 30 / 25.4 * 96, 12 / 25.4 * 96},
      {"shapes-compressed.svgz", 30 / 25.4 * 96, 12 / 25.4 * 96},
      {"colours.svg", 240, 120},
      {"viewbox-only.svg", 90, 45},
      {"white-on-transparent.svg", 96, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document d = ParseFile(c.name);
    EXPECT_NEAR(d.Width(), c.width, 1e-9);
    EXPECT_NEAR(d.Height(), c.height, 1e-9);
  }
  // A point is 1/72 inch and a pica 12 points, so 72pt is one inch, 96 pixels, and 3pc is 36
  // points, 48 pixels.
  EXPECT_NEAR(Parse("<svg xmlns='http://www.w3.org/2000/svg' width='72pt' height='3pc'/>").Width(), 96, 1e-9);
  EXPECT_NEAR(Parse("<svg xmlns='http://www.w3.org/2000/svg' width='72pt' height='3pc'/>").Height(), 48, 1e-9);
  // Relative sides take the view box's.
  EXPECT_NEAR(Parse("<svg xmlns='http://www.w3.org/2000/svg' width='100%' viewBox='0 0 7 5'/>").Width(), 7, 1e-9);
}

// The document drawn by rsvg-convert at width x height, as RGBA rows.
RowCollector RsvgConvert(const std::string& svg, int width, int height) {
  testsupport::TempDir dir;
  const fs::path png = dir / "out.png";
  const std::string command = "rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o '" +
                              png.string() + "' '" + svg + "'";
  // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes file = ReadFileBytes(png.string());
  platform::MemorySource source(file.data(), file.size());
  RowCollector sink;
  png::Decode(source, sink, kMaxMaskPixels);
  return sink;
}

class FixtureTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, DrawsThePixelsOfRsvgConvertAtAnySize) {
  const Document d = ParseFile(GetParam());
  // The sizes also stretch the drawing: shapes.svg is 2.5 to 1, while 301 x 77 is about 3.9 to 1
  // and 40 x 40 is square.
  for (auto [w, h] : {std::pair{113, 45}, std::pair{301, 77}, std::pair{40, 40}, std::pair{1, 3}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    RowCollector drawn;
    d.Render(w, h, drawn, kMaxMaskPixels);
    const RowCollector expected = RsvgConvert(kFixtures + GetParam(), w, h);
    // ASSERT, because the loop below indexes expected.pixels by the length of drawn.pixels.
    ASSERT_EQ(drawn.width, expected.width);
    ASSERT_EQ(drawn.height, expected.height);
    EXPECT_TRUE(drawn.EveryRowOnce());
    EXPECT_TRUE(std::is_sorted(drawn.order.begin(), drawn.order.end()));
    // Counts only differing pixels, as the increment stands behind the && below. The first four
    // are reported with index and colours; later ones add no output, so a wholly wrong picture
    // does not flood the log.
    int wrong = 0;
    for (size_t i = 0; i < drawn.pixels.size(); ++i) {
      // A wholly transparent pixel's colour does not count.
      const TColor got = drawn.pixels[i] >> 24 ? drawn.pixels[i] : 0, want = expected.pixels[i] >> 24 ? expected.pixels[i] : 0;
      if (got != want && ++wrong < 5) ADD_FAILURE() << "pixel " << i << ": " << std::hex << got << " not " << want;
    }
    // Bands of one row, or of seven, give the same picture.
    for (int32_t band : {1, 7}) {
      // Seven leaves a short last band at some heights, such as 45 = 6 * 7 + 3, and is taller than
      // the whole picture at height 3.
      RowCollector banded;
      d.Render(w, h, banded, kMaxMaskPixels, band);
      EXPECT_EQ(banded.pixels, drawn.pixels) << band;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FixtureTest,
                         ::testing::Values("shapes.svg", "shapes-compressed.svgz", "colours.svg", "viewbox-only.svg",
                                           "white-on-transparent.svg"),
                         [](const ::testing::TestParamInfo<std::string>& file) {
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and wants each one once. All from the first point on is cut, so two
                           // fixtures that differ only in their extension would clash.
                           std::string n = file.param.substr(0, file.param.find('.'));
                           std::replace(n.begin(), n.end(), '-', '_');
                           return n;
                         });

TEST(Transparency, ASinkWithoutAlphaSeesTheDrawingOnWhite) {
  // Four pixels in a row: nothing, solid black, black at 60 % and red at 20 %.
  const Document d = Parse(
      "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='1'>"
      "<rect x='1' width='1' height='1' fill='black'/><rect x='2' width='1' height='1' fill='black' opacity='0.6'/>"
      "<rect x='3' width='1' height='1' fill='#ff0000' opacity='0.2'/></svg>");
  RowCollector alpha, white(false), dark(false, 480);
  d.Render(4, 1, alpha, 100);
  d.Render(4, 1, white, 100);
  d.Render(4, 1, dark, 100);
  EXPECT_EQ(alpha.ways.front(), "alpha");
  EXPECT_EQ(alpha.pixels[0] >> 24, 0u);
  EXPECT_EQ(alpha.pixels[1], 0xFF000000u);
  EXPECT_EQ(alpha.pixels[2], 0x99000000u);  // 60 % of 255, black
  EXPECT_EQ(white.ways.front(), "row");
  // On white, black at 60 % leaves 0.4 * 255 = 102 in each channel; red at 20 % keeps red at 255
  // and leaves 0.8 * 255 = 204 in the other two.
  EXPECT_EQ(white.pixels, (std::vector<TColor>{RGB(255, 255, 255), RGB(0, 0, 0), RGB(102, 102, 102), RGB(255, 204, 204)}));
  EXPECT_EQ(dark.ways.front(), "dark");
  // Pixels 1 and 2 set bits 1 and 2. Their channels add up to 0 and 306, below the 480 given to
  // the sink; the white and the pale red pixel come to 765 and 663.
  EXPECT_EQ(dark.bits[0], 0b0110u);
}

// Packs three bytes into 24 bits and writes them as four letters of six bits each: 89 50 4E gives
// the indices 34, 21, 1, 14, which is "iVBO". At the end missing bytes count as zero bits and
// their letters become "=": one byte left gives two letters and "==", two give three and "=".
std::string Base64(const Bytes& b) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < b.size(); i += 3) {
    const bool two = i + 1 < b.size(), three = i + 2 < b.size();
    const uint32_t v = (uint32_t{b[i]} << 16) | (two ? uint32_t{b[i + 1]} << 8 : 0) | (three ? b[i + 2] : 0);
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += two ? k[(v >> 6) & 63] : '=';
    out += three ? k[v & 63] : '=';
  }
  return out;
}

TEST(References, NothingOutsideTheDocumentIsRead) {
  testsupport::TempDir dir;
  // A black picture beside the document, and a text to include.
  const std::string black = testsupport::ReadFile(std::string(VESMARK_TEST_DATA) + "/png/grey-1.png");
  // The targets really exist, so a blank drawing below cannot be put down to a missing file.
  testsupport::WriteFile(dir / "black.png", black);
  testsupport::WriteFile(dir / "words.txt", "included text");
  const std::string absolute = "file://" + (dir / "black.png").string();
  const std::string svg_ns = "xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'";
  const std::string refs[] = {
      "<image href='" + absolute + "' width='20' height='20'/>",
      "<image xlink:href='black.png' width='20' height='20'/>",
      "<image href='" + (dir / "black.png").string() + "' width='20' height='20'/>",
      "<use href='" + (dir / "other.svg").string() + "#r'/>",
      "<text x='0' y='15' font-size='15' xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" +
          (dir / "words.txt").string() + "' parse='text'/></text>",
  };
  testsupport::WriteFile(dir / "other.svg", "<svg " + svg_ns + "><rect id='r' width='20' height='20'/></svg>");
  for (const std::string& ref : refs) {
    SCOPED_TRACE(ref);
    const std::string text = "<svg " + svg_ns + " width='20' height='20'>" + ref + "</svg>";
    testsupport::WriteFile(dir / "doc.svg", text);
    RowCollector sink;
    Parse(text).Render(20, 20, sink, 1000);
    // The picture is black, and the rectangle and text have the default black fill, so any
    // reference that was followed would leave pixels with a nonzero alpha.
    EXPECT_TRUE(std::all_of(sink.pixels.begin(), sink.pixels.end(), [](TColor c) { return c >> 24 == 0; }));
  }
  // A picture inside the document, as a data: URL, is drawn.
  const Bytes png = ReadFileBytes(std::string(VESMARK_TEST_DATA) + "/png/grey-8.png");
  const std::string b64 = Base64(png);
  RowCollector inline_image;
  // Without preserveAspectRatio='none' a picture that is not square would be centred and might
  // leave pixel 0 uncovered.
  Parse("<svg " + svg_ns + " width='20' height='20'><image href='data:image/png;base64," + b64 +
        "' width='20' height='20' preserveAspectRatio='none'/></svg>")
      .Render(20, 20, inline_image, 1000);
  // The counterpart to the blank drawings above: image elements do get drawn, so those were blank
  // because of where they pointed.
  EXPECT_EQ(inline_image.pixels[0] >> 24, 255u);
}

TEST(BadFiles, AreRefusedWithTheirReason) {
  const std::string shapes = testsupport::ReadFile(kFixtures + "shapes.svg");
  const std::string compressed = testsupport::ReadFile(kFixtures + "shapes-compressed.svgz");
  const struct {
    const char* what;
    // A std::string and not a char pointer, since compressed data can hold zero bytes, at which a
    // pointer's text would end.
    std::string text;
    const char* reason;
  } cases[] = {
      {"empty", "", "the file is empty"},
      {"not XML", "this is not a picture", ""},
      {"cut in the middle", shapes.substr(0, shapes.size() / 2), ""},
      {"compressed, cut", compressed.substr(0, compressed.size() / 2), ""},
      {"no size at all", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>",
       "the document gives no size: no width and height in absolute units, and no view box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lambda only constructs the Document, so the refusal has to come from parsing and not
    // from a later Render.
    testsupport::ExpectRefused([&] { Parse(c.text); }, "SVG image is not valid", c.reason);
  }
}

TEST(Limits, ALargeDrawingIsRefusedBeforeItIsDrawn) {
  const Document d = ParseFile("shapes.svg");
  // 100000 x 100000 is 10^10 pixels, above the limit of 2^31. 2^25 x 1 is far below that limit, so
  // there the length of the side alone must be refused. A side of zero ends in the same exception.
  for (auto [w, h] : {std::pair<int64_t, int64_t>{100000, 100000}, {int64_t{1} << 25, 1}, {0, 5}}) {
    RowCollector sink;
    EXPECT_THROW(d.Render(w, h, sink, uint64_t{1} << 31), platform::EPictureTooLarge) << w << " x " << h;
    EXPECT_EQ(sink.begins, 0);
  }
}

// Wider or taller than the 32767 pixels a surface of the drawing library
// takes: drawn in tiles and bands that meet without a seam.
TEST(Limits, ADrawingLongerThanASurfaceIsDrawnInPieces) {
  for (const bool across : {true, false}) {
    SCOPED_TRACE(across ? "wide" : "tall");
    const std::string w = across ? "40000" : "1", h = across ? "1" : "40000";
    const std::string at = across ? "x" : "y", length = across ? "width" : "height";
    // The first bar covers pixels 32760 to 32779 and so crosses the surface limit; the second is
    // the very last pixel. The checks take the white neighbours 32759 and 32780, and 32766 and
    // 32767 on either side of the limit. The other side is one pixel, so an index into pixels is
    // the position along the strip.
    const Document d = Parse("<svg xmlns='http://www.w3.org/2000/svg' width='" + w + "' height='" + h +
                             "'><rect " + at + "='32760' " + length + "='20' " + (across ? "height" : "width") +
                             "='1'/><rect " + at + "='39999' " + length + "='1' " + (across ? "height" : "width") +
                             "='1'/></svg>");
    RowCollector sink(false);
    d.Render(std::stoll(w), std::stoll(h), sink, uint64_t{1} << 31);
    ASSERT_EQ(sink.pixels.size(), 40000u);
    for (size_t i : {size_t{0}, size_t{32759}, size_t{32780}, size_t{39998}}) EXPECT_EQ(sink.pixels[i], RGB(255, 255, 255)) << i;
    for (size_t i : {size_t{32760}, size_t{32766}, size_t{32767}, size_t{32779}, size_t{39999}})
      EXPECT_EQ(sink.pixels[i], RGB(0, 0, 0)) << i;
  }
}

}  // namespace
}  // namespace image::svg
