// --outline from the command line: the same board as the plain hatch, the
// options that shape the motif, the pen's check, and --pitch in millimetres.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/options.h"
#include "support/fixtures.h"

using namespace clitest;

namespace {

const std::string kPng = std::string(VESMARK_TEST_DATA) + "/png/";

struct Record {
  long long x1, y1, x2, y2;
};

std::vector<Record> ParseRecords(const std::string& file) {
  std::vector<Record> out;
  for (const std::string& r : Records(file)) {
    Record rec{};
    int type = -1, layer = -1;
    EXPECT_EQ(std::sscanf(r.c_str(), "%lld %lld %lld %lld %d %d", &rec.x1, &rec.y1, &rec.x2, &rec.y2, &type, &layer), 6) << r;
    EXPECT_EQ(type, 0) << r;
    EXPECT_FALSE(rec.x1 == rec.x2 && rec.y1 == rec.y2) << "a segment of zero length: " << r;
    out.push_back(rec);
  }
  return out;
}

// The component's three name records.
std::vector<std::string> NameRecords(const std::string& file) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(file))
    if (line.find("    (\"") == 0) names.push_back(line);
  return names;
}

// "board 19.9644 by 10.0584 mm" from a success line.
std::string Board(const std::string& out) {
  std::smatch m;
  return std::regex_search(out, m, std::regex("board [0-9.]+ by [0-9.]+ mm")) ? m.str() : "no board in " + out;
}

// A logo of our own: a ring, a bar and a thin stroke, 240 x 120 pixels.
fs::path WriteLogo(const TempDir& dir, const std::string& name) {
  fs::path p = dir / name;
  WriteFile(p, testsupport::Bmp24(240, 120, [](int x, int y) {
    const double d = std::hypot(x - 60.0, y - 60.0);
    const bool ring = d < 50 && d > 30;
    const bool bar = x > 130 && x < 230 && y > 20 && y < 50;
    const bool thin = x > 130 && x < 230 && y > 80 && y < 83;
    return ring || bar || thin ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  return p;
}

}  // namespace

TEST(CliOutline, KeepsThePlainHatchsBoardAndReferencePointAndStaysOnIt) {
  TempDir dir;
  const fs::path logo = WriteLogo(dir, "logo.bmp");
  const std::vector<std::vector<std::string>> option_sets = {
      {},                                  // one pitch a pixel
      {"--pitch", "6", "--width", "20"},   // shrunk: traced on the picture's pixels
      {"--pitch", "6", "--width", "60"},   // enlarged: traced on its interpolated colours
      {"--pitch", "3", "--height", "7.5"},
      {"--pitch", "10", "--dpi", "300"},
      {"--pitch", "5", "--width", "20", "--layout", "--format", "4.30"},
      {"--pitch", "6", "--width", "20", "--trim"},
  };
  for (const auto& options : option_sets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    Result plain, outline;
    std::vector<std::string> with = options;
    with.push_back("--outline");
    const std::string a = Convert(dir, logo, "plain", options, &plain);
    const std::string b = Convert(dir, logo, "outline", with, &outline);
    EXPECT_EQ(Board(outline.out), Board(plain.out));
    EXPECT_EQ(NameRecords(b), NameRecords(a));
    // Every stroke within the plain hatch's board rectangle: pixel (c, r)
    // at (1000 + c p, 1000 + (H - r) p), the rectangle half a pitch around
    // the pixels.
    long long p = 1;
    for (size_t i = 0; i + 1 < options.size(); ++i)
      if (options[i] == "--pitch") p = std::stoi(options[i + 1]);
    long long xmin = LLONG_MAX, xmax = LLONG_MIN, ymin = LLONG_MAX, ymax = LLONG_MIN;
    for (const Record& r : ParseRecords(a)) {
      xmin = std::min({xmin, r.x1, r.x2}), xmax = std::max({xmax, r.x1, r.x2});
      ymin = std::min({ymin, r.y1, r.y2}), ymax = std::max({ymax, r.y1, r.y2});
    }
    for (const Record& r : ParseRecords(b))
      for (long long x : {r.x1, r.x2}) {
        EXPECT_GE(x, xmin - p);
        EXPECT_LE(x, xmax + p + 1);
      }
    for (const Record& r : ParseRecords(b))
      for (long long y : {r.y1, r.y2}) {
        EXPECT_GE(y, ymin - p);
        EXPECT_LE(y, ymax + p);
      }
  }
}

TEST(CliOutline, DrawsAnSvgOnTheBoardOfItsHatchAtTwoSamplesABoardUnit) {
#ifdef _WIN32
  GTEST_SKIP() << "this build reads no SVG";
#endif
  TempDir dir;
  WriteFile(dir / "ring.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='20mm' height='10mm' viewBox='0 0 200 100'>"
            "<circle cx='50' cy='50' r='40' fill='none' stroke='black' stroke-width='12'/>"
            "<rect x='110' y='20' width='80' height='60'/></svg>");
  for (const std::vector<std::string>& size : {std::vector<std::string>{"--pitch", "6"}, {"--pitch", "5", "--width", "8"}}) {
    SCOPED_TRACE(::testing::PrintToString(size));
    Result plain, outline;
    std::vector<std::string> with = size;
    with.insert(with.end(), {"--outline", "--stats"});
    const std::string a = Convert(dir, dir / "ring.svg", "plain", size, &plain);
    const std::string b = Convert(dir, dir / "ring.svg", "outline", with, &outline);
    EXPECT_EQ(Board(outline.out), Board(plain.out));
    EXPECT_EQ(NameRecords(b), NameRecords(a));
    const int pitch = std::stoi(size[1]);
    EXPECT_NE(outline.out.find("each 0.500 by 0.500 board units"), std::string::npos) << "pitch " << pitch << ": "
                                                                                     << outline.out;
    EXPECT_FALSE(ParseRecords(b).empty());
  }
}

TEST(CliOutline, TheOptionsThatShapeTheMotifActOnIt) {
  TempDir dir;
  const fs::path logo = WriteLogo(dir, "logo.bmp");
  const std::vector<std::string> base = {"--outline", "--pitch", "6", "--width", "30", "--stats"};
  auto run = [&](std::vector<std::string> extra, const fs::path& input) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    Result r;
    Convert(dir, input, "o", args, &r);
    return r;
  };
  auto samples = [](const Result& r) {
    std::smatch m;
    return std::regex_search(r.out, m, std::regex("(dark|light) samples[^:]*: ([0-9]+)")) ? std::stoll(m[2]) : -1;
  };
  const Result plain = run({}, logo);
  EXPECT_NE(plain.out.find("contour strokes"), std::string::npos) << plain.out;
  // --invert: the light pixels are the motif.
  const Result inverted = run({"--invert"}, logo);
  EXPECT_NE(inverted.out.find("light samples (the motif)"), std::string::npos);
  EXPECT_EQ(samples(plain) + samples(inverted), 240 * 120);
  // --threshold: a grey square is the motif at 600, not at 300.
  const fs::path grey = dir / "grey.bmp";
  WriteFile(grey, testsupport::Bmp24(120, 60, [](int x, int y) {
    return x > 20 && x < 100 && y > 10 && y < 50 ? image::RGB(150, 150, 150) : image::RGB(255, 255, 255);
  }));
  EXPECT_GT(samples(run({"--threshold", "600"}, grey)), 0);
  EXPECT_EQ(samples(run({"--threshold", "300"}, grey)), 0);
  // --despeckle: specks of fewer pixels of the board go (at this size a
  // pixel of the board is about one and a half of the picture's).
  const fs::path specks = dir / "specks.bmp";
  WriteFile(specks, testsupport::Bmp24(240, 120, [](int x, int y) {
    const bool square = x > 20 && x < 120 && y > 20 && y < 100;
    const bool speck = x >= 200 && x < 202 && y >= 60 && y < 62;
    return square || speck ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  EXPECT_EQ(samples(run({}, specks)) - samples(run({"--despeckle", "2"}, specks)), 0);
  EXPECT_EQ(samples(run({}, specks)) - samples(run({"--despeckle", "4"}, specks)), 4);
  // --alpha: PNG's transparency is background; --no-alpha takes the colours.
  const fs::path png = dir / "a.png";
  fs::copy_file(kPng + "rgba-black-transparent.png", png);
  const Result alpha = run({}, png), no_alpha = run({"--no-alpha"}, png);
  EXPECT_LT(samples(alpha), samples(no_alpha));
}

TEST(CliOutline, APreviewDrawsTheStrokesAsTheyAreOverTheMotifsSamples) {
  TempDir dir;
  const fs::path logo = WriteLogo(dir, "logo.bmp");
  Result r;
  const std::string pcb =
      Convert(dir, logo, "o", {"--outline", "--pitch", "6", "--width", "10", "--preview", S(dir / "p.svg")}, &r);
  const std::string svg = ReadFile(dir / "p.svg");
  // The motif in samples of the grid it was traced on, the strokes in board
  // units as the file has them, and the thin stroke marked.
  EXPECT_NE(svg.find("<g id=\"motif\" transform=\"matrix("), std::string::npos);
  EXPECT_NE(svg.find("<g id=\"narrow\""), std::string::npos);
  const size_t segments = svg.find("<g id=\"segments\"");
  ASSERT_NE(segments, std::string::npos);
  const std::vector<Record> records = ParseRecords(pcb);
  ASSERT_FALSE(records.empty());
  const Record& first = records.front();
  EXPECT_NE(svg.find("M" + std::to_string(first.x1) + " " + std::to_string(first.y1), segments), std::string::npos)
      << "the first stroke starts where the file's first record does";
}

TEST(CliOutline, SaysWhatThePenCannotKeepUnlessQuiet) {
  TempDir dir;
  // Text-like strokes two pixels wide at 2 pixels a board unit: narrower
  // than a pen of 6 units.
  const fs::path thin = dir / "thin.bmp";
  WriteFile(thin, testsupport::Bmp24(200, 100, [](int x, int y) {
    const bool strokes = (x % 20 < 2 && y > 10 && y < 90) || (y % 30 < 2 && x > 10 && x < 190);
    return strokes ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  const fs::path bold = WriteLogo(dir, "bold.bmp");
  // A diagonal line 3 pixels wide that shrinking the picture tenfold fades
  // out: all of it narrower than the pen, and nothing written.
  const fs::path faint = dir / "faint.bmp";
  WriteFile(faint, testsupport::Bmp24(300, 300, [](int x, int y) {
    return x - y >= 0 && x - y < 3 ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  struct Case {
    const fs::path* input;
    std::vector<std::string> options;
    bool note;
  } cases[] = {
      {&thin, {"--outline", "--pitch", "6", "--width", "2.54"}, true},
      {&thin, {"--outline", "--pitch", "6", "--width", "2.54", "--quiet"}, false},
      // The plain hatch, checked for its statistics (at 2.54 mm it fades
      // out), and not without them.
      {&thin, {"--pitch", "6", "--width", "5.08", "--stats"}, true},
      {&thin, {"--pitch", "6", "--width", "5.08"}, false},
      {&bold, {"--outline", "--pitch", "6", "--width", "30"}, false},
      {&faint, {"--pitch", "10", "--width", "7.62", "--stats"}, false},  // the note on writing nothing instead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Result r;
    Convert(dir, *c.input, "o", c.options, &r);
    EXPECT_EQ(r.err.find("narrower than the pen") != std::string::npos, c.note) << r.err;
    if (c.input == &faint) {
      EXPECT_NE(r.err.find("no segment was written"), std::string::npos) << r.err;
    }
  }
}

TEST(CliOutline, AMotifOfNoiseIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const fs::path noise = dir / "noise.bmp";
  // A checkerboard of 2048 x 2048: more edges than an outline takes.
  WriteFile(noise, testsupport::Bmp24(2048, 2048, [](int x, int y) {
    return (x + y) % 2 ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  WriteFile(dir / "kept.pcb", "kept");
  const Result r = RunCli({S(noise), "--outline", "-o", S(dir / "kept.pcb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("too many edges"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir / "kept.pcb"), "kept");
}

TEST(CliPitch, TakesMillimetresAsTheNearestBoardUnitsAndSaysSo) {
  struct Case {
    const char* value;
    int scale;  // 0: refused
  } cases[] = {
      {"6", 6},       {"0.15mm", 6},   {"0.1524mm", 6}, {"0.0254mm", 1}, {"0.0127mm", 1},  // halves up
      {"0.254mm", 10}, {"0.2666mm", 10}, {"0.2667mm", 0}, {"0.0126mm", 0}, {"0mm", 0},
      {"0.15", 0},     {"mm", 0},        {"0.15 mm", 0},  {"1e-1mm", 0},   {"11", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    if (c.scale) {
      EXPECT_EQ(cli::ParseOptions({u"a.bmp", u"--pitch", platform::U(c.value)}).settings.Scale, c.scale);
    } else {
      EXPECT_THROW(cli::ParseOptions({u"a.bmp", u"--pitch", platform::U(c.value)}), cli::UsageError);
    }
  }
  TempDir dir;
  const fs::path logo = WriteLogo(dir, "logo.bmp");
  Result mm, units;
  const std::string a = Convert(dir, logo, "mm", {"--pitch", "0.15mm"}, &mm);
  const std::string b = Convert(dir, logo, "units", {"--pitch", "6"}, &units);
  EXPECT_EQ(a, b);
  EXPECT_NE(mm.out.find(", pitch 6 board units (0.1524 mm), "), std::string::npos) << mm.out;
  EXPECT_EQ(units.out.find("pitch"), std::string::npos) << units.out;
}
