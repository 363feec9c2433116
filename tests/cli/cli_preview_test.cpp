// --preview: the SVG is well-formed XML that fills a browser's window and
// tells its true size in a frame beside the drawing; it draws the motif,
// every record as a line, and in red exactly the motif pixels no record
// covers, each layer as a few paths of bounded size written as it goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_support.h"
#include "cli/preview.h"
#include "conversion/pcbfile.h"
#include "cli/svgpath.h"
#include "cli/tally.h"
#include "cli/xml.h"
#include "platform/bytesink.h"
#include "platform/files.h"
#include "support/examples.h"

using namespace clitest;
using testsupport::PathPoint;
using testsupport::PathReader;
using testsupport::Subpath;
using testsupport::XmlElement;
using testsupport::XmlReader;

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
      "<a>\xEF\xBF\xBE</a>",  // U+FFFE
      "<a x=\"\xEF\xBF\xBF\"/>",  // U+FFFF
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

TEST(PathCheck, ReadsTheStraightLineCommandsAndRejectsTheRest) {
  using P = testsupport::PathPoint;
  struct Case {
    const char* d;
    std::vector<Subpath> subpaths;
  };
  const Case good[] = {
      {"", {}},
      {"M1 2h3", {{P{1, 2}, P{4, 2}}}},
      {"M1 2H3V-4L5 6", {{P{1, 2}, P{3, 2}, P{3, -4}, P{5, 6}}}},
      {"m1-2l3.5.5", {{P{1, -2}, P{4.5, -1.5}}}},             // a sign or a second point separates
      {"M1,2 3,4", {{P{1, 2}, P{3, 4}}}},                        // pairs after a moveto are linetos
      {"m1 1 2 2", {{P{1, 1}, P{3, 3}}}},                        // relative ones too
      {" M 1e1 , 2E-1 h1 2 ", {{P{10, 0.2}, P{11, 0.2}, P{13, 0.2}}}},  // an h repeats
      {"M0 0h1m2 0v1", {{P{0, 0}, P{1, 0}}, {P{3, 0}, P{3, 1}}}},  // a move from where the last ended
      {"M1 1h1v1zh2", {{P{1, 1}, P{2, 1}, P{2, 2}, P{1, 1}}, {P{1, 1}, P{3, 1}}}},  // after z: the start
      {"M998.5 1006h9m-3-3h3", {{P{998.5, 1006}, P{1007.5, 1006}}, {P{1004.5, 1003}, P{1007.5, 1003}}}},
  };
  for (const Case& c : good) EXPECT_EQ(PathReader::Parse(c.d), c.subpaths) << c.d;
  const char* const bad[] = {
      "h1",        // no moveto first
      "M1",        // half a pair
      "M1 2 3",    // half a lineto's pair
      "M1 2,",     // a comma before nothing
      "M1,,2",     // two commas
      "M,1 2",     // a comma before the first argument
      "M1 2x3",    // an unknown command
      "M1 2c1 1 2 2 3 3",  // curves are not written, so not read
      "M1 2z3",    // a number after closepath
      "M1e 2",     // an exponent without digits
      "M--1 2",    // two signs
      "M. 2",      // a point without digits
      "M1 2h",     // a command without its number
  };
  for (const char* d : bad) EXPECT_THROW(PathReader::Parse(d), std::runtime_error) << d;
}

struct Board {
  int width, height, pitch;
  int Column(double x) const { return static_cast<int>(std::lround((x - 1000) / pitch)); }
  int Row(double y) const { return height - static_cast<int>(std::lround((y - 1000) / pitch)); }
};

// A whole number of path data, as the records' coordinates are.
std::string Whole(double v) {
  EXPECT_EQ(v, std::round(v)) << "not whole: " << v;
  return std::to_string(static_cast<long long>(std::llround(v)));
}

// The pixels under a layer drawn as the motif is: lines one pitch wide with
// flat ends, each a run of one row from the left edge of its first square to
// the right edge of its last, through the row's board positions.
std::multiset<Pixel> StripPixels(const XmlElement& group, const std::vector<Subpath>& lines, const Board& b) {
  EXPECT_EQ(group.Attr("fill"), "none");
  EXPECT_EQ(Number(group, "stroke-width"), b.pitch);
  EXPECT_EQ(group.Attr("stroke-linecap"), "butt");
  std::multiset<Pixel> pixels;
  const double half = b.pitch / 2.0;
  for (const Subpath& line : lines) {
    EXPECT_EQ(line.size(), 2u) << "one line a subpath";
    if (line.size() != 2) continue;
    const double x = line[0].x + half, y = line[0].y, w = line[1].x - line[0].x;
    EXPECT_EQ(line[1].y, y) << "horizontal";
    EXPECT_GT(w, 0) << "left to right";
    EXPECT_EQ(std::fmod(w, b.pitch), 0.0) << w;
    EXPECT_EQ(std::fmod(x - 1000, b.pitch), 0.0) << x;
    EXPECT_EQ(std::fmod(y - 1000, b.pitch), 0.0) << y;
    for (int i = 0; i < static_cast<int>(w) / b.pitch; ++i) pixels.insert({b.Column(x) + i, b.Row(y)});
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
    const int c1 = (x1 - 1000) / b.pitch, c2 = (x2 - 1000) / b.pitch;  // an elongation is less than a pitch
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

// One layer: its group, and the subpaths of all its <path> elements in order.
struct Layer {
  const XmlElement* group = nullptr;
  std::vector<Subpath> lines;
};

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  bool Inside(const Box& o) const {
    const double e = 1e-6;
    return x >= o.x - e && y >= o.y - e && x + width <= o.x + o.width + e && y + height <= o.y + o.height + e;
  }
  bool Overlaps(const Box& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

struct Preview {
  XmlElement root;
  Layer motif, segments, uncovered;
  Box view;
};

// Parses and checks the frame: the SVG namespace, a picture scaled to the
// window with its aspect kept, the one mirroring group, and layers of
// <path> elements of bounded data, each starting from an absolute point.
Preview ReadPreview(const fs::path& file) {
  Preview p{XmlReader::Parse(ReadFile(file)), {}, {}, {}, {}};
  EXPECT_EQ(p.root.name, "svg");
  EXPECT_EQ(p.root.Attr("xmlns"), "http://www.w3.org/2000/svg");
  std::istringstream box(p.root.Attr("viewBox"));
  double bx, by, bw, bh;
  box >> bx >> by >> bw >> bh;
  EXPECT_TRUE(box && box.eof()) << p.root.Attr("viewBox");
  p.view = {bx, by, bw, bh};
  EXPECT_EQ(p.root.Attr("width"), "100%");
  EXPECT_EQ(p.root.Attr("height"), "100%");
  EXPECT_EQ(p.root.Attr("preserveAspectRatio"), "xMidYMid meet");
  const XmlElement* flip = p.root.Find("transform", "scale(1,-1)");
  EXPECT_NE(flip, nullptr);
  if (!flip) return p;
  const std::pair<Layer*, const char*> layers[] = {{&p.motif, "motif"}, {&p.segments, "segments"}, {&p.uncovered, "uncovered"}};
  for (auto [layer, id] : layers) {
    layer->group = flip->Find("id", id);
    EXPECT_NE(layer->group, nullptr) << id;
    if (!layer->group) continue;
    for (const XmlElement& path : layer->group->children) {
      EXPECT_EQ(path.name, "path");
      const std::string& d = path.Attr("d");
      EXPECT_LE(d.size(), cli::Preview::kMaxPathData);
      EXPECT_EQ(d.substr(0, 1), "M") << "a path starts from where it is";
      for (Subpath& s : PathReader::Parse(d)) layer->lines.push_back(std::move(s));
    }
    // Everything drawn lies inside the view box, with half its stroke
    // around it (beyond the ends only with round caps): under the
    // mirroring, board Y becomes -Y.
    const double half = Number(*layer->group, "stroke-width") / 2;
    const double beyond = layer->group->Attr("stroke-linecap") == "round" ? half : 0;
    for (const Subpath& s : layer->lines)
      for (const PathPoint& pt : s)
        EXPECT_TRUE(pt.x - beyond >= bx && pt.x + beyond <= bx + bw && -pt.y - half >= by && -pt.y + half <= by + bh)
            << id << ": " << pt.x << " " << pt.y;
  }
  return p;
}

std::vector<std::string> ArgsFor(const testsupport::HatchCase& c) {
  std::vector<std::string> args = {"--layout", "--pitch", std::to_string(c.pitch), "--quiet", "--elongate",
                                   c.all ? "all" : c.where_necessary ? "necessary" : "none"};
  if (!c.vertical) args.push_back("--no-vertical-segments");
  if (c.layer == 15) args.insert(args.end(), {"--format", "4.30"});
  return args;
}

// The three checks of a preview: grey exactly the motif, a line for each
// record with its own coordinates and in order, red exactly the motif
// pixels that no record covers, each pixel once.
void ExpectDrawn(const Preview& p, const std::vector<std::string>& art, int pitch,
                 const std::vector<std::string>& records, int layer, const std::string& what) {
  ASSERT_TRUE(p.motif.group && p.segments.group && p.uncovered.group);
  const Board b{static_cast<int>(art[0].size()), static_cast<int>(art.size()), pitch};
  const std::set<Pixel> motif = MotifOf(art);
  const std::multiset<Pixel> grey = StripPixels(*p.motif.group, p.motif.lines, b);
  EXPECT_EQ(std::set<Pixel>(grey.begin(), grey.end()), motif) << what;
  EXPECT_EQ(grey.size(), motif.size()) << "each pixel once";

  EXPECT_EQ(p.segments.group->Attr("stroke-linecap"), "round");
  EXPECT_EQ(p.segments.group->Attr("fill"), "none");
  std::vector<std::string> lines;
  for (const Subpath& l : p.segments.lines) {
    EXPECT_EQ(l.size(), 2u) << "one record a subpath";
    if (l.size() != 2) continue;
    lines.push_back(Whole(l[0].x) + " " + Whole(l[0].y) + " " + Whole(l[1].x) + " " + Whole(l[1].y) + " 0 " +
                    std::to_string(layer));
  }
  EXPECT_EQ(lines, records) << what;

  std::set<Pixel> expected;
  const std::set<Pixel> covered = CoveredBy(records, b);
  for (const Pixel& px : motif)
    if (!covered.count(px)) expected.insert(px);
  const std::multiset<Pixel> red = StripPixels(*p.uncovered.group, p.uncovered.lines, b);
  EXPECT_EQ(std::set<Pixel>(red.begin(), red.end()), expected) << what;
  EXPECT_EQ(red.size(), expected.size()) << "each pixel once";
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
  ExpectDrawn(p, c.art, c.pitch, c.records, c.layer, c.what);
  ASSERT_TRUE(p.segments.group);
  EXPECT_EQ(Number(*p.segments.group, "stroke-width"), c.pitch) << "the pitch by default";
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
    ASSERT_TRUE(p.uncovered.group);
    const std::multiset<Pixel> red = StripPixels(*p.uncovered.group, p.uncovered.lines, b);
    EXPECT_EQ(std::set<Pixel>(red.begin(), red.end()), c.red);
    EXPECT_EQ(red.size(), c.red.size());
  }
}

TEST(CliPreviewFile, LineWidthBoardAndAnEscapedTitle) {
  TempDir dir;
  fs::path in = WriteArt(dir, "R&D.bmp", {"###", "..#"});
  Result r = RunCli({S(in), "-q", "--pitch", "3", "--preview", S(dir / "p.svg"), "--line-width", "0.0508"});
  ASSERT_EQ(r.code, 0) << r.err;
  Preview p = ReadPreview(dir / "p.svg");
  ASSERT_TRUE(p.motif.group && p.segments.group);
  EXPECT_EQ(Number(*p.segments.group, "stroke-width"), 2) << "0.0508 mm is two board units";
  const XmlElement* title = nullptr;
  for (const XmlElement& e : p.root.children)
    if (e.name == "title") title = &e;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text, "R&D.bmp");
  // 3 x 2 pixels at pitch 3: the board is their squares of one pitch
  // around positions 1000 to 1006 and 1003 to 1006 (mirrored in the view
  // box's Y).
  const XmlElement* board = p.root.Find("id", "board");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->Attr("x") + " " + board->Attr("y") + " " + board->Attr("width") + " " + board->Attr("height"),
            "998.5 -1007.5 9 6");
  // The top row of the picture is drawn at the top: the highest board Y.
  const std::multiset<Pixel> grey = StripPixels(*p.motif.group, p.motif.lines, {3, 2, 3});
  EXPECT_EQ(grey, (std::multiset<Pixel>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
  // Row 0 at board Y 1006, from the left edge of its first square, half a
  // pitch before column 0; then row 1 by a move from the end of row 0.
  ASSERT_EQ(p.motif.group->children.size(), 1u);
  EXPECT_EQ(p.motif.group->children[0].Attr("d"), "M998.5 1006h9m-3-3h3");
}

TEST(CliPreviewFile, TheTitleHoldsOnlyWhatXmlAllows) {
  struct Case {
    const char* name;   // of the input, UTF-8
    const char* title;  // as the preview holds it
  };
  const Case cases[] = {
      {"a\xEF\xBF\xBE" "b.bmp", "a?b.bmp"},                 // U+FFFE
      {"a\xEF\xBF\xBF" "b.bmp", "a?b.bmp"},                 // U+FFFF
      {"a\xEF\xBF\xBD" "b.bmp", "a\xEF\xBF\xBD" "b.bmp"},  // U+FFFD is a character like others
      {"\xF0\x9F\x98\x80.bmp", "\xF0\x9F\x98\x80.bmp"},   // beyond U+FFFF
      {"a\x7F\xC2\x9B" "b.bmp", "a\x7F\xC2\x9B" "b.bmp"},   // DEL and C1 are allowed in XML 1.0
#ifndef _WIN32
      {"a\x1B]0;x\x07" "b.bmp", "a?]0;x?b.bmp"},            // C0, which Windows names cannot hold
#endif
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path in = dir.Path() / fs::path(platform::Utf8ToUtf16(c.name));
    WriteFile(in, testsupport::Bmp24(testsupport::PictureFromArt({"#"})));
    Result r = RunCli({S(in), "-q", "--preview", S(dir / "p.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    Preview p = ReadPreview(dir / "p.svg");  // well-formed, or this fails
    const XmlElement* title = nullptr;
    for (const XmlElement& e : p.root.children)
      if (e.name == "title") title = &e;
    ASSERT_NE(title, nullptr) << c.title;
    EXPECT_EQ(title->text, c.title);
  }
}

// What a frame element covers in the view box. A text's box is its line
// above the base line, at a width a character can at most take.
Box Extent(const XmlElement& e, double em) {
  if (e.name == "rect") return {Number(e, "x"), Number(e, "y"), Number(e, "width"), Number(e, "height")};
  if (e.name == "text") {
    const double x = Number(e, "x"), y = Number(e, "y");
    return {x, y - em, 0.65 * em * static_cast<double>(e.text.size()), 1.2 * em};
  }
  EXPECT_EQ(e.name, "path");
  const std::vector<Subpath> lines = PathReader::Parse(e.Attr("d"));
  EXPECT_EQ(lines.size(), 1u);
  if (lines.size() != 1 || lines[0].size() != 2) return {};
  const double half = Number(e, "stroke-width") / 2;  // round caps reach as far as the sides
  const PathPoint a = lines[0][0], b = lines[0][1];
  return {std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::abs(b.x - a.x) + 2 * half,
          std::abs(b.y - a.y) + 2 * half};
}

TEST(CliPreviewFile, FillsTheWindowAndTellsTheTrueSizeBesideTheDrawing) {
  struct Case {
    const char* what;
    int width, height, pitch;
    std::vector<std::string> options;
    bool fills;  // the board takes at least half of a window of 4 by 3 and of one of 16 by 9
  };
  const Case cases[] = {
      {"20 mm wide at pitch 6", 131, 66, 6, {}, true},
      {"square", 60, 60, 4, {}, true},
      {"a long strip", 400, 8, 5, {}, true},
      {"a tall strip", 8, 300, 5, {}, true},
      {"lines wider than the pitch reach past the board", 60, 24, 2, {"--line-width", "0.5"}, true},
      {"large", 3000, 2000, 10, {}, true},
      {"one pixel at pitch 1: the frame still holds", 1, 1, 1, {}, false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> art(static_cast<size_t>(c.height), std::string(static_cast<size_t>(c.width), '#'));
    std::vector<std::string> args = {S(WriteArt(dir, "a.bmp", art)), "--pitch", std::to_string(c.pitch), "--preview",
                                     S(dir / "a.svg")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const Preview p = ReadPreview(dir / "a.svg");
    ASSERT_TRUE(p.motif.group && p.segments.group && p.uncovered.group);

    // The white board is the PCB file's board: the squares of one pitch
    // around the pixel positions.
    const double s = c.pitch, w = c.width * s, h = c.height * s;
    const XmlElement* board = p.root.Find("id", "board");
    ASSERT_NE(board, nullptr);
    const Box b = Extent(*board, 0);
    EXPECT_EQ(b.x, 1000 - s / 2);
    EXPECT_EQ(b.y, -(1000 + h + s / 2));
    EXPECT_EQ(b.width, w);
    EXPECT_EQ(b.height, h);
    // What is drawn reaches past the board by the round caps and the one
    // unit of an elongation, and the frame keeps clear of that.
    const double reach = std::max(0.0, (Number(*p.segments.group, "stroke-width") - s) / 2) + 1;
    const Box drawing{b.x - reach, b.y - reach, b.width + 2 * reach, b.height + 2 * reach};
    EXPECT_TRUE(drawing.Inside(p.view));

    // The panel: the frame (scale bar, board size, pitch) and the legend,
    // inside the view box, clear of the drawing and of each other.
    const XmlElement* frame = p.root.Find("id", "frame");
    const XmlElement* legend = p.root.Find("id", "legend");
    ASSERT_TRUE(frame && legend);
    const double em = Number(*frame, "font-size");
    EXPECT_EQ(Number(*legend, "font-size"), em);
    std::vector<std::string> texts;
    std::vector<Box> boxes;
    for (const XmlElement* group : {frame, legend}) {
      for (const XmlElement& e : group->children) {
        const Box x = Extent(e, em);
        EXPECT_TRUE(x.Inside(p.view)) << e.name << " " << e.text;
        EXPECT_FALSE(x.Overlaps(drawing)) << e.name << " " << e.text;
        for (const Box& other : boxes) EXPECT_FALSE(x.Overlaps(other)) << e.name << " " << e.text;
        boxes.push_back(x);
        if (e.name == "text") texts.push_back(e.text);
      }
    }

    // The board's size as the conversion reports it, and the pitch.
    const std::string size = r.out.substr(r.out.find("board "), r.out.find(" mm,") + 3 - r.out.find("board "));
    EXPECT_NE(std::find(texts.begin(), texts.end(), size), texts.end()) << size;
    char pitch[64];
    std::snprintf(pitch, sizeof pitch, "pitch %d (%g mm), lines ", c.pitch, c.pitch * 0.0254);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(pitch, 0) == 0; }))
        << pitch;

    // The scale bar: a round length in mm, as long as its label says, long
    // enough to measure the board by.
    const XmlElement* bar = frame->Find("id", "scale-bar");
    ASSERT_NE(bar, nullptr);
    auto label = std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
      return t.size() > 3 && t.substr(t.size() - 3) == " mm" && t.find_first_not_of("0123456789.") == t.size() - 3;
    });
    ASSERT_NE(label, texts.end());
    const double mm = std::stod(*label);
    EXPECT_NEAR(Number(*bar, "width") * 0.0254, mm, mm * 1e-3);
    const double mantissa = mm / std::pow(10.0, std::floor(std::log10(mm) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6)
        << mm;
    const double side = std::max(w, h) * 0.0254;
    EXPECT_GE(mm, 0.12 * side);
    EXPECT_LE(mm, 0.3 * side);

    // A legend entry for each layer, in the layer's colour.
    const std::pair<const Layer*, const char*> layers[] = {
        {&p.motif, "motif pixels"}, {&p.segments, "segments"}, {&p.uncovered, "motif pixels no segment covers"}};
    for (auto [layer, text] : layers) {
      const std::string colour = layer->group->Attr("stroke");
      auto entry = std::find_if(legend->children.begin(), legend->children.end(), [&](const XmlElement& e) {
        return e.name == "text" && e.text == text;
      });
      ASSERT_NE(entry, legend->children.end()) << text;
      ASSERT_NE(entry, legend->children.begin());
      const XmlElement& swatch = *(entry - 1);
      EXPECT_EQ(swatch.name == "rect" ? swatch.Attr("fill") : swatch.Attr("stroke"), colour) << text;
    }

    // Scaled to the window, the board spans at least half of it.
    for (auto [win_w, win_h] : {std::pair{1200.0, 900.0}, std::pair{1920.0, 1080.0}}) {
      const double scale = std::min(win_w / p.view.width, win_h / p.view.height);
      const double spans = std::max(w * scale / win_w, h * scale / win_h);
      if (c.fills) {
        EXPECT_GE(spans, 0.5) << win_w << " x " << win_h;
      }
    }
  }
}

// A checkerboard: every pixel its own run, and a record for nearly each.
std::vector<std::string> Checkerboard(int width, int height) {
  std::vector<std::string> art(static_cast<size_t>(height), std::string(static_cast<size_t>(width), '.'));
  for (int r = 0; r < height; ++r)
    for (int c = r % 2; c < width; c += 2) art[static_cast<size_t>(r)][static_cast<size_t>(c)] = '#';
  return art;
}

TEST(CliPreviewFile, AFailureLeavesThePreviewAndThePcbFileAsTheyWere) {
  // A preview of several blocks (2.5 MB), so that a failed write can come
  // while it is being made, blocks after its start; the PCB file (6.1 MB)
  // is saved after all of them but the last.
  TempDir dir;
  const fs::path in = WriteArt(dir, "c.bmp", Checkerboard(600, 600));
  fs::create_directory(dir / "out");
  const fs::path pcb = dir / "out" / "c.pcb", svg = dir / "out" / "c.svg";
  struct Case {
    const char* what;
    fs::path pcb, svg;
    long long writes;  // bytes written before the disk is full; -1: no limit
    std::string message;
  };
  const Case cases[] = {
      {"the preview's folder is missing", pcb, dir / "no-folder" / "c.svg", -1,
       "Cannot create file \"" + S(dir / "no-folder" / "c.svg") + "\". "},
      {"the PCB file's folder is missing", dir / "no-folder" / "c.pcb", svg, -1,
       "Cannot create file \"" + S(dir / "no-folder" / "c.pcb") + "\". "},
      {"the disk fills while the preview is made", pcb, svg, 600000, "Stream write error."},
      {"the disk fills at the PCB file", pcb, svg, 4000000, "Stream write error."},
  };
  for (const Case& c : cases) {
    testsupport::WriteFile(pcb, "the old PCB file\r\n");
    testsupport::WriteFile(svg, "<svg/>\n");
    platform::testing::FailWritesAfter(c.writes);
    Result r = RunCli({S(in), "-o", S(c.pcb), "--preview", S(c.svg)});
    platform::testing::FailWritesAfter(-1);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_EQ(r.err.rfind("vesmark-convert: " + c.message, 0), 0u) << c.what << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(ReadFile(pcb), "the old PCB file\r\n") << c.what;
    EXPECT_EQ(ReadFile(svg), "<svg/>\n") << c.what;
    EXPECT_EQ(testsupport::Listing(dir / "out"), "c.pcb\nc.svg\n") << c.what << ": no temporary file left";
  }
  Result r = RunCli({S(in), "-q", "-o", S(pcb), "--preview", S(svg)});
  EXPECT_EQ(r.code, 0) << r.err;
  // The limits above fall where they are meant to.
  const size_t preview_bytes = ReadFile(svg).size(), pcb_bytes = ReadFile(pcb).size();
  EXPECT_GT(preview_bytes, 600000 + cli::Preview::kBlockBytes);
  EXPECT_LT(preview_bytes, 4000000u);
  EXPECT_GT(preview_bytes + pcb_bytes, 4000000u);
}

TEST(CliPreviewFile, ALongLayerIsSplitIntoPathsOfBoundedData) {
  // 45,000 runs and about as many records: several paths a layer, each
  // within the limit (ReadPreview checks it) and starting afresh.
  TempDir dir;
  const std::vector<std::string> art = Checkerboard(300, 300);
  Result r = RunCli({S(WriteArt(dir, "c.bmp", art)), "-q", "--layout", "--pitch", "3", "--preview", S(dir / "c.svg")});
  ASSERT_EQ(r.code, 0) << r.err;
  Preview p = ReadPreview(dir / "c.svg");
  ExpectDrawn(p, art, 3, Records(ReadFile(dir / "c.pcb")), 23, "checkerboard");
  for (const Layer* layer : {&p.motif, &p.segments}) {
    ASSERT_TRUE(layer->group);
    EXPECT_GE(layer->group->children.size(), 3u);
    // Full paths: a new one starts only when the next subpath does not fit.
    for (size_t i = 0; i + 1 < layer->group->children.size(); ++i)
      EXPECT_GT(layer->group->children[i].Attr("d").size(), cli::Preview::kMaxPathData - 40);
  }
}

// Keeps what it is given, and when.
class BlockLog : public platform::ByteSink {
 public:
  void Write(std::string_view bytes) override { blocks.emplace_back(bytes); }
  std::vector<std::string> blocks;
};

TEST(PreviewWriter, HandsOverFullBlocksAsTheRecordsArrive) {
  // Rows of single pixels 2 pixels apart, each joined down to the next row:
  // the motif alone is several blocks, and so are the records.
  const int width = 4000, height = 200;
  conversion::DarkMask mask(width, height);
  for (int r = 0; r < height; ++r)
    for (int c = r % 2; c < width; c += 2) mask.Set(c, r);
  BlockLog sink;
  cli::Preview preview(mask, 1, 1, "m.bmp", sink);
  const size_t after_motif = sink.blocks.size();
  EXPECT_GE(after_motif, 4u) << "the motif goes out before any record";

  platform::StringList list;
  conversion::DarkMask motif = mask;  // the tally turns it into the uncovered pixels
  cli::RecordTally tally(motif, &preview);
  conversion::ConversionSettings settings;
  conversion::BuildPcbLines(mask, settings, u"m.pcb", list, platform::PathRules::Host, &tally);
  EXPECT_GE(sink.blocks.size(), after_motif + 4) << "the records go out as they arrive";
  const size_t before_finish = sink.blocks.size();
  tally.Finish();
  preview.Finish(motif);
  EXPECT_GE(sink.blocks.size(), before_finish + 1) << "the end";

  std::string all;
  for (size_t i = 0; i < sink.blocks.size(); ++i) {
    if (i + 1 < sink.blocks.size()) {
      EXPECT_EQ(sink.blocks[i].size(), cli::Preview::kBlockBytes) << i;
    }
    EXPECT_FALSE(sink.blocks[i].empty());
    all += sink.blocks[i];
  }
  XmlElement root = XmlReader::Parse(all);
  EXPECT_EQ(root.name, "svg");
  EXPECT_EQ(all.substr(all.size() - 7), "</svg>\n");
}

namespace {

// --trim with a size cuts the margin of light pixels that sizing left where
// the motif's edge covers a new pixel only in part; the pen is checked on
// the motif as it was sized, so its marks lie where the art is, past the
// board's edge. Here a line one picture pixel thin left of a block and one
// below it, a quarter of a board pixel each: the board is the block's 9 by
// 4 pixels, the lines' marks a pixel (4 units) beside it, one unit wide.
TEST(CliPreviewFile, PenMarksOfATrimmedMotifLieWhereItWasSized) {
  TempDir dir;
  const fs::path art = dir / "edge.bmp";
  WriteFile(art, testsupport::Bmp24(60, 24, [](int x, int y) {
    const bool block = x >= 14 && x < 50 && y >= 2 && y < 18;
    const bool left = x == 10 && y >= 2 && y < 18, below = y == 21 && x >= 14 && x < 50;
    return block || left || below ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  const Result r = RunCli({S(art), "-o", S(dir / "e.pcb"), "--trim", "--pitch", "4", "--width", "1.016", "--stats",
                           "--preview", S(dir / "e.svg")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(", board 0.9144 by 0.4064 mm"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  resampled: 40 by 20 pixels to 10 by 5\n"), std::string::npos) << r.out;
  // The board's pixels: columns 1000 to 1032, rows 1016 down to 1004; its
  // edges half a pitch around them.
  const XmlElement svg = XmlReader::Parse(ReadFile(dir / "e.svg"));
  const XmlElement* narrow = svg.Find("id", "narrow");
  ASSERT_NE(narrow, nullptr);
  double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  ASSERT_EQ(std::sscanf(narrow->Attr("transform").c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &c, &d, &e, &f), 6)
      << narrow->Attr("transform");
  EXPECT_EQ(a, 1);  // 40 samples over the 10 pixels of 4 units the picture was sized to
  EXPECT_EQ(d, -1);
  double left = 1e9, right = -1e9, bottom = 1e9, top = -1e9;
  for (const XmlElement& path : narrow->children)
    for (const Subpath& s : PathReader::Parse(path.Attr("d")))
      for (const PathPoint& p : s) {
        // A run's line through the middle of its samples' row.
        left = std::min(left, e + a * p.x), right = std::max(right, e + a * p.x);
        bottom = std::min(bottom, f + d * (p.y + 0.5)), top = std::max(top, f + d * (p.y - 0.5));
      }
  EXPECT_EQ(left, 994) << "the left line, a pixel left of the board's edge at 998";
  EXPECT_EQ(bottom, 998) << "the line below, a pixel below the board's edge at 1002";
  EXPECT_EQ(top, 1018) << "the left line reaches the board's top edge";
  EXPECT_EQ(right, 1032 + 2) << "the line below ends under the block's last column";
}

}  // namespace
