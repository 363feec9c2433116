// The kind of a picture file, read from its first bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/load.h"
#include "support/fixtures.h"

namespace image {
namespace {

// Passes pointer and length together, so a zero byte inside the head does not end it; an empty
// string gives a length of 0.
std::optional<PictureKind> Kind(const std::string& head) {
  return KindFromContent(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

const std::string kData = std::string(VESMARK_TEST_DATA) + "/";

// Cuts a fixture to its first kKindHeadBytes bytes, so the test shows that this much is enough to
// tell the kind. A shorter file is taken whole, since the iterator must not pass the end.
std::string Head(const std::string& file) {
  const testsupport::Bytes b = testsupport::ReadFileBytes(kData + file);
  return std::string(b.begin(), b.begin() + static_cast<ptrdiff_t>(std::min(b.size(), kKindHeadBytes)));
}

// Several variants stand for one kind, and a compressed SVG counts as Svg although its first bytes
// are not text. An empty result also fails the comparison, and the file name in the message tells
// which one.
TEST(KindFromContent, KnowsEachKindByItsFirstBytes) {
  const struct {
    const char* file;
    PictureKind kind;
  } files[] = {
      {"bmp/v3-24bpp.bmp", PictureKind::Bitmap},     {"bmp/core-1bpp.bmp", PictureKind::Bitmap},
      {"png/rgb-8.png", PictureKind::Png},           {"jpeg/baseline-444.jpg", PictureKind::Jpeg},
      {"jpeg/orientation-6.jpg", PictureKind::Jpeg}, {"jpeg/cmyk-adobe.jpg", PictureKind::Jpeg},
      {"gif/gif87a.gif", PictureKind::Gif},          {"gif/animated.gif", PictureKind::Gif},
      {"svg/shapes.svg", PictureKind::Svg},          {"svg/viewbox-only.svg", PictureKind::Svg},
      {"svg/shapes-compressed.svgz", PictureKind::Svg},
  };
  for (const auto& f : files) EXPECT_EQ(Kind(Head(f.file)), f.kind) << f.file;
}

// These texts go to the detector whole, not cut by Head. The comparison with Svg turns both an
// empty result and some other kind into false, so the false rows say only that the text is no SVG.
TEST(KindFromContent, AnSvgIsTextThatOpensWithAnSvgElement) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>";
  // The first dash of the 3000 becomes a space, so the comment is 4 + 3000 + 4 = 3008 characters
  // long and the element begins only after them.
  const std::string long_comment = "<!--" + std::string(3000, '-').replace(0, 1, " ") + " -->";
  const struct {
    const char* what;
    std::string text;
    bool svg;
  } cases[] = {
      {"the element alone", svg, true},
      {"with a byte order mark", "\xEF\xBB\xBF" + svg, true},
      {"after white space and an XML declaration", "\r\n  <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\t" + svg, true},
      {"after comments and a processing instruction",
       "<?xml version='1.0'?><!-- made by hand --><?xml-stylesheet href='a.css'?>\n<!-- <svg> in a comment -->" + svg,
       true},
      {"after a DOCTYPE with entities",
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x.dtd\" [\n <!ENTITY a \"<>]\">\n <!-- ] > -->\n]>" + svg,
       true},
      {"a long comment first", long_comment + svg, true},
      {"with a namespace prefix", "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\"/>", true},
      {"closed at once", "<svg/>", true},
      {"an svg element with no attributes", "<svg>", true},
      {"another root element", "<html><svg/></html>", false},
      {"a name that only begins with svg", "<svgfoo/>", false},
      {"text before the element", "hello <svg/>", false},
      {"a comment that does not end", "<!-- <svg/>", false},
      {"cut inside the root element's name", "<sv", false},
      {"nothing but white space", "   \n", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Kind(c.text) == PictureKind::Svg, c.svg) << c.what;
}

// Most of these begin like a kind that is read but depart from it within a few bytes. The result
// must be empty: another kind would be as wrong as the one imitated.
TEST(KindFromContent, OtherBytesAreNoKind) {
  const struct {
    const char* what;
    std::string head;
  } cases[] = {
      {"text", "a shopping list"},
      {"GIF of an unknown version", "GIF88a\x01\x00\x01\x00"},
      {"the JPEG start marker alone", "\xFF\xD8"},
      {"a JPEG start marker with something else after it", "\xFF\xD8\x00\x10"},
      {"BM and no header size of a bitmap", "BM this is not a bitmap"},
      {"zip", "PK\x03\x04"},
      {"gzip with another method", std::string("\x1F\x8B\x07\x00", 4)},
  };
  for (const auto& c : cases) EXPECT_EQ(Kind(c.head), std::nullopt) << c.what;
}

}  // namespace
}  // namespace image
