// --preview: the SVG is well-formed XML at true board size, draws the motif,
// every record as a line, and in red exactly the motif pixels no record covers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/xml.h"
#include "support/examples.h"

using clitest::Records;
using clitest::Result;
using clitest::RunCli;
using clitest::S;
using clitest::WriteArt;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::XmlElement;
using testsupport::XmlReader;
namespace fs = std::filesystem;

namespace {

using Pixel = std::pair<int, int>;  // (column, row)

TEST(XmlCheck, RejectsWhatIsNotWellFormed) {
  const char* const bad[] = {
      "",
      "<a>",
      "<a></b>",
      "<a><b></a></b>",
      "<a x=1/>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=\"1\"y=\"2\"/>",
      "<a x=\"<\"/>",
      "<a>&nbsp;</a>",
      "<a>fish & chips</a>",
      "<a>1 < 2</a>",
      "<a/><b/>",
      "<a/>text",
      " <?xml version=\"1.0\"?><a/>",  // the declaration only at the very start
      "<a><!-- a -- b --></a>",
      "<a>&#1;</a>",
      "<a>\x01</a>",
  };
  for (const char* text : bad) EXPECT_THROW(XmlReader::Parse(text), std::runtime_error) << text;
  XmlElement e = XmlReader::Parse(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c --><a k='v &amp; w'>x &lt; y<b/><![CDATA[<z>]]></a>\n");
  EXPECT_EQ(e.name, "a");
  EXPECT_EQ(e.Attr("k"), "v & w");
  EXPECT_EQ(e.text, "x < y<z>");
  ASSERT_EQ(e.children.size(), 1u);
  EXPECT_EQ(e.children[0].name, "b");
}

double Number(const XmlElement& e, const std::string& key) {
  const std::string& v = e.Attr(key);
  size_t used = 0;
  double d = std::stod(v, &used);
  if (used != v.size()) throw std::runtime_error("not a number: " + v);
  return d;
}

struct Board {
  int width, height, scale;
  int Column(double x) const { return static_cast<int>(std::lround((x - 1000) / scale)); }
  int Row(double y) const { return height - static_cast<int>(std::lround((y - 1000) / scale)); }
};

// The pixels under the squares of a group, each square checked to sit
// centred on its pixel's board position, one pitch high and a whole number
// of pitches wide.
std::multiset<Pixel> SquarePixels(const XmlElement& group, const Board& b) {
  std::multiset<Pixel> pixels;
  const double half = b.scale / 2.0;
  for (const XmlElement& r : group.children) {
    EXPECT_EQ(r.name, "rect");
    const double x = Number(r, "x") + half, y = Number(r, "y") + half;
    const double w = Number(r, "width"), h = Number(r, "height");
    EXPECT_EQ(h, b.scale);
    EXPECT_EQ(std::fmod(w, b.scale), 0.0);
    EXPECT_EQ(std::fmod(x - 1000, b.scale), 0.0) << x;
    EXPECT_EQ(std::fmod(y - 1000, b.scale), 0.0) << y;
    for (int i = 0; i < static_cast<int>(w) / b.scale; ++i) pixels.insert({b.Column(x) + i, b.Row(y)});
  }
  return pixels;
}

// What the records cover by definition: both ends, and on a horizontal
// record every pixel between them.
std::set<Pixel> CoveredBy(const std::vector<std::string>& records, const Board& b) {
  std::set<Pixel> covered;
  for (const std::string& rec : records) {
    std::istringstream in(rec);
    int x1, y1, x2, y2;
    in >> x1 >> y1 >> x2 >> y2;
    const int c1 = (x1 - 1000) / b.scale, c2 = (x2 - 1000) / b.scale;  // an elongation is less than a pitch
    if (y1 == y2) {
      for (int c = std::min(c1, c2); c <= std::max(c1, c2); ++c) covered.insert({c, b.Row(y1)});
    } else {
      covered.insert({c1, b.Row(y1)});
      covered.insert({c2, b.Row(y2)});
    }
  }
  return covered;
}

std::set<Pixel> MotifOf(const std::vector<std::string>& art) {
  std::set<Pixel> motif;
  for (size_t r = 0; r < art.size(); ++r)
    for (size_t c = 0; c < art[r].size(); ++c)
      if (art[r][c] == '#') motif.insert({static_cast<int>(c), static_cast<int>(r)});
  return motif;
}

struct Preview {
  XmlElement root;
  const XmlElement* motif;
  const XmlElement* segments;
  const XmlElement* uncovered;
};

// Parses and checks the frame: the SVG namespace, millimetres matching the
// view box at 0.0254 mm a board unit, the one mirroring group.
Preview ReadPreview(const fs::path& file) {
  Preview p{XmlReader::Parse(ReadFile(file)), nullptr, nullptr, nullptr};
  EXPECT_EQ(p.root.name, "svg");
  EXPECT_EQ(p.root.Attr("xmlns"), "http://www.w3.org/2000/svg");
  std::istringstream box(p.root.Attr("viewBox"));
  double bx, by, bw, bh;
  box >> bx >> by >> bw >> bh;
  EXPECT_TRUE(box && box.eof()) << p.root.Attr("viewBox");
  const std::string w = p.root.Attr("width"), h = p.root.Attr("height");
  EXPECT_EQ(w.substr(w.size() - 2), "mm");
  EXPECT_EQ(h.substr(h.size() - 2), "mm");
  EXPECT_NEAR(std::stod(w), bw * 0.0254, 1e-4);
  EXPECT_NEAR(std::stod(h), bh * 0.0254, 1e-4);
  const XmlElement* flip = p.root.Find("transform", "scale(1,-1)");
  EXPECT_NE(flip, nullptr);
  if (!flip) return p;
  p.motif = flip->Find("id", "motif");
  p.segments = flip->Find("id", "segments");
  p.uncovered = flip->Find("id", "uncovered");
  EXPECT_TRUE(p.motif && p.segments && p.uncovered);
  // Everything drawn lies inside the view box: under the mirroring, board Y
  // becomes -Y.
  auto inside = [&](double x, double y) {
    EXPECT_TRUE(x >= bx && x <= bx + bw && -y >= by && -y <= by + bh) << x << " " << y;
  };
  for (const XmlElement* g : {p.motif, p.uncovered})
    for (const XmlElement& r : g ? g->children : std::vector<XmlElement>{}) {
      inside(Number(r, "x"), Number(r, "y"));
      inside(Number(r, "x") + Number(r, "width"), Number(r, "y") + Number(r, "height"));
    }
  return p;
}

std::vector<std::string> ArgsFor(const testsupport::HatchCase& c) {
  std::vector<std::string> args = {"--layout", "--pitch", std::to_string(c.scale), "--quiet", "--elongate",
                                   c.all ? "all" : c.where_necessary ? "necessary" : "none"};
  if (!c.vertical) args.push_back("--no-vertical-segments");
  if (c.layer == 15) args.insert(args.end(), {"--format", "4.30"});
  return args;
}

}  // namespace

class CliPreview : public ::testing::TestWithParam<testsupport::HatchCase> {};

TEST_P(CliPreview, DrawsTheMotifTheRecordsAndInRedExactlyTheUncoveredPixels) {
  const testsupport::HatchCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = ArgsFor(c);
  args.insert(args.begin(), {S(WriteArt(dir, "art.bmp", c.art)), "--preview", S(dir / "art.svg")});
  Result r = RunCli(args);
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(Records(ReadFile(dir / "art.pcb")), c.records) << c.what;

  Preview p = ReadPreview(dir / "art.svg");
  ASSERT_TRUE(p.motif && p.segments && p.uncovered);
  const Board b{static_cast<int>(c.art[0].size()), static_cast<int>(c.art.size()), c.scale};
  const std::set<Pixel> motif = MotifOf(c.art);
  const std::multiset<Pixel> grey = SquarePixels(*p.motif, b);
  EXPECT_EQ(std::set<Pixel>(grey.begin(), grey.end()), motif) << c.what;
  EXPECT_EQ(grey.size(), motif.size()) << "each pixel once";

  // One line per record, with the record's own coordinates, in order.
  EXPECT_EQ(p.segments->Attr("stroke-linecap"), "round");
  EXPECT_EQ(Number(*p.segments, "stroke-width"), c.scale) << "the pitch by default";
  std::vector<std::string> lines;
  for (const XmlElement& l : p.segments->children) {
    EXPECT_EQ(l.name, "line");
    lines.push_back(l.Attr("x1") + " " + l.Attr("y1") + " " + l.Attr("x2") + " " + l.Attr("y2") + " 0 " +
                    std::to_string(c.layer));
  }
  EXPECT_EQ(lines, c.records) << c.what;

  std::set<Pixel> expected;
  const std::set<Pixel> covered = CoveredBy(c.records, b);
  for (const Pixel& px : motif)
    if (!covered.count(px)) expected.insert(px);
  const std::multiset<Pixel> red = SquarePixels(*p.uncovered, b);
  EXPECT_EQ(std::set<Pixel>(red.begin(), red.end()), expected) << c.what;
  EXPECT_EQ(red.size(), expected.size()) << "one square a pixel";
  for (const XmlElement& sq : p.uncovered->children) EXPECT_EQ(Number(sq, "width"), c.scale);
}

INSTANTIATE_TEST_SUITE_P(Examples, CliPreview, ::testing::ValuesIn(testsupport::FileHatchCases()));

TEST(CliPreviewFile, MarksThePixelNoJoinReachesAndOnlyIt) {
  // (1, 0) joins down-right to (2, 1); (0, 1) is covered by nothing.
  TempDir dir;
  fs::path in = WriteArt(dir, "v.bmp", {".#.", "#.#"});
  const Board b{3, 2, 2};
  struct Case {
    std::vector<std::string> options;
    std::set<Pixel> red;
  };
  const Case cases[] = {
      {{}, {{0, 1}}},
      {{"--no-vertical-segments"}, {}},                       // three elongated dots
      {{"--no-vertical-segments", "--elongate", "none"}, {{1, 0}, {0, 1}, {2, 1}}},  // nothing written
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {S(in), "-q", "--pitch", "2", "--preview", S(dir / "v.svg")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunCli(args).code, 0);
    Preview p = ReadPreview(dir / "v.svg");
    ASSERT_TRUE(p.uncovered);
    const std::multiset<Pixel> red = SquarePixels(*p.uncovered, b);
    EXPECT_EQ(std::set<Pixel>(red.begin(), red.end()), c.red);
    EXPECT_EQ(red.size(), c.red.size());
  }
}

TEST(CliPreviewFile, TrueScaleLineWidthAndAnEscapedTitle) {
  TempDir dir;
  fs::path in = WriteArt(dir, "R&D.bmp", {"###", "..#"});
  Result r = RunCli({S(in), "-q", "--pitch", "3", "--preview", S(dir / "p.svg"), "--line-width", "0.0508"});
  ASSERT_EQ(r.code, 0) << r.err;
  Preview p = ReadPreview(dir / "p.svg");
  ASSERT_TRUE(p.segments);
  EXPECT_EQ(Number(*p.segments, "stroke-width"), 2) << "0.0508 mm is two board units";
  const XmlElement* title = nullptr;
  for (const XmlElement& e : p.root.children)
    if (e.name == "title") title = &e;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, "R&D.bmp");
  // 3 x 2 pixels at pitch 3: the pixel positions span 6 by 3 units, with
  // room around them of half the widest of square and line, plus one unit.
  EXPECT_EQ(p.root.Attr("viewBox"), "997.5 -1008.5 11 8");
  EXPECT_EQ(p.root.Attr("width"), "0.2794mm");
  EXPECT_EQ(p.root.Attr("height"), "0.2032mm");
  // The top row of the picture is drawn at the top: the highest board Y.
  const std::multiset<Pixel> grey = SquarePixels(*p.motif, {3, 2, 3});
  EXPECT_EQ(grey, (std::multiset<Pixel>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
  EXPECT_EQ(p.motif->children[0].Attr("y"), "1004.5") << "row 0 at board Y 1006";
}

TEST(CliPreviewFile, APreviewThatCannotBeWrittenFailsTheFile) {
  TempDir dir;
  fs::path in = WriteArt(dir, "a.bmp", {"##"});
  const fs::path target = dir / "no-folder" / "a.svg";
  Result r = RunCli({S(in), "--preview", S(target)});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: Cannot create file \"" + S(target) + "\". ", 0), 0u) << r.err;
  EXPECT_EQ(r.out, "");
}
