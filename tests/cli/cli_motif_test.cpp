// Choosing the motif of a picture: --trim, --threshold auto, and the notes on
// a result without segments and on margins that a size leaves.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "platform/files.h"
#include "cli/tones.h"
#include "cli/trim.h"
#include "support/rowcollector.h"

using namespace clitest;
using image::RGB;
using image::TColor;

namespace {

const std::string kPng = std::string(VESMARK_TEST_DATA) + "/png/";

fs::path WriteBmp(const TempDir& dir, const std::string& name, int w, int h,
                  const std::function<TColor(int, int)>& colour) {
  WriteFile(dir / name, testsupport::Bmp24(w, h, colour));
  return dir / name;
}

// An ellipse with a hole and a bar, drawn in `ink` on `ground`, whose box
// has a margin on every side: columns 7 to 36, rows 4 to 22 of 50 by 30.
TColor Logo(int x, int y, TColor ink, TColor ground) {
  const double dx = (x - 21.5) / 15, dy = (y - 13) / 9.5;
  const bool ring = dx * dx + dy * dy <= 1 && dx * dx + dy * dy >= 0.3;
  const bool bar = y >= 12 && y <= 14 && x >= 7 && x <= 36;
  return ring || bar ? ink : ground;
}

// The component line: the name, and the reference point.
std::string NameRecord(const std::string& pcb) {
  const size_t at = pcb.find("    (\"x\" ");
  return at == std::string::npos ? "none" : pcb.substr(at, pcb.find("\r\n", at) - at);
}

}  // namespace

// Trimmed, a picture converts as the picture of its motif's box alone does,
// whatever sizing follows; the component's reference point is the centre of
// that box.
TEST(CliTrim, APictureConvertsAsItsMotifsBoxAlone) {
  TempDir dir;
  const TColor black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  const fs::path wide = WriteBmp(dir, "wide.bmp", 50, 30, [&](int x, int y) { return Logo(x, y, black, white); });
  const fs::path cut = WriteBmp(dir, "cut.bmp", 30, 19, [&](int x, int y) { return Logo(x + 7, y + 4, black, white); });
  // Light art on black, for --invert.
  const fs::path dark = WriteBmp(dir, "dark.bmp", 50, 30, [&](int x, int y) { return Logo(x, y, white, black); });
  const fs::path dark_cut =
      WriteBmp(dir, "dark-cut.bmp", 30, 19, [&](int x, int y) { return Logo(x + 7, y + 4, white, black); });
  struct Case {
    std::vector<std::string> options;
    bool invert;
  };
  const Case cases[] = {
      {{}, false},
      {{"--pitch", "4", "--layout"}, false},
      {{"--width", "2"}, false},  // enlarged
      {{"--width", "0.3", "--pitch", "2"}, false},  // made smaller
      {{"--height", "1.5"}, false},
      {{"--dpi", "300"}, false},
      {{"--invert", "--width", "3"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    std::vector<std::string> trimmed = c.options;
    trimmed.push_back("--trim");
    Result r;
    const std::string pcb = Convert(dir, c.invert ? dark : wide, "trimmed", trimmed, &r);
    EXPECT_EQ(pcb, Convert(dir, c.invert ? dark_cut : cut, "cut", c.options));
    EXPECT_EQ(r.err, "");
  }
  // 30 by 19 pixels at pitch 1: the reference point is pixel (15, 9).
  const std::string pcb = Convert(dir, wide, "trimmed", {"--trim"});
  EXPECT_EQ(NameRecord(pcb), "    (\"x\" 1015 1010 0 0 0 21)");
  // The motif itself is as wide as asked, to the pitch.
  Result r;
  Convert(dir, wide, "trimmed", {"--trim", "--width", "20", "--stats"}, &r);
  EXPECT_EQ(Lines(r.out)[0], "Wrote " + Lines(r.out)[0].substr(6, Lines(r.out)[0].find(' ', 6) - 6) +
                                 " segments, board 19.9898 by 12.6492 mm, to " + S(dir / "trimmed" / "x.pcb"));
  EXPECT_NE(r.out.find("  trimmed: 50 by 30 pixels to the motif's 30 by 19\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  resampled: 30 by 19 pixels to 787 by 498\n"), std::string::npos) << r.out;
  // A motif without margins, or none at all, is left as it is.
  const std::string plain = Convert(dir, cut, "plain", {"--width", "2", "--stats"});
  EXPECT_EQ(Convert(dir, cut, "trimmed", {"--width", "2", "--stats", "--trim"}), plain);
  const fs::path blank = WriteBmp(dir, "blank.bmp", 9, 4, [&](int, int) { return white; });
  EXPECT_EQ(Convert(dir, blank, "trimmed", {"--trim", "--width", "1"}, &r), Convert(dir, blank, "plain", {"--width", "1"}));
  EXPECT_NE(r.out.find("board 0.9906 by 0.4318 mm"), std::string::npos) << r.out;  // 39 by 17 pixels
}

// Specks that --despeckle removes, or that sizing a picture down leaves too
// pale to count, do not hold the box open.
TEST(CliTrim, SpecksInTheMarginsAreNoPartOfTheBox) {
  TempDir dir;
  const TColor black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  const auto specks = [](int x, int y) { return (x == 1 && y == 1) || (x == 48 && y == 28) || (x == 45 && y == 2); };
  const fs::path dusty = WriteBmp(dir, "dusty.bmp", 50, 30, [&](int x, int y) {
    return specks(x, y) ? black : Logo(x, y, black, white);
  });
  const fs::path cut = WriteBmp(dir, "cut.bmp", 30, 19, [&](int x, int y) { return Logo(x + 7, y + 4, black, white); });
  const std::vector<std::vector<std::string>> option_sets = {
      {"--despeckle", "2"},                       // at the picture's own size
      {"--despeckle", "10", "--width", "2"},      // a speck is 1.6 pixels across there, still removed
      {"--width", "0.4"},                         // a speck is a ninth of a new pixel: too pale
      {"--despeckle", "3", "--height", "0.6", "--pitch", "2"},
      // Outlines: the specks go at the grid of samples the box is sized to.
      {"--despeckle", "10", "--width", "2", "--outline"},
      {"--despeckle", "3", "--height", "0.6", "--pitch", "2", "--outline"},
  };
  for (const std::vector<std::string>& options : option_sets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    std::vector<std::string> trimmed = options;
    trimmed.push_back("--trim");
    EXPECT_EQ(Convert(dir, dusty, "trimmed", trimmed), Convert(dir, cut, "cut", options));
  }
  // A speck inside the box goes as well, counted in pixels of the board the
  // box is sized to: one of the picture's is about three of the board's here.
  const auto squares = [](int x, int y) { return (x >= 2 && x < 13 && y >= 2 && y < 13) || (x >= 27 && x < 38 && y >= 27 && y < 38); };
  const fs::path inner = WriteBmp(dir, "inner.bmp", 40, 40, [&](int x, int y) {
    return squares(x, y) || (x == 20 && y == 20) ? black : white;
  });
  const fs::path clean = WriteBmp(dir, "clean.bmp", 40, 40, [&](int x, int y) { return squares(x, y) ? black : white; });
  for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
           {"--despeckle", "5", "--pitch", "6", "--width", "10", "--trim"},
           {"--despeckle", "5", "--pitch", "6", "--width", "10", "--trim", "--outline"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    EXPECT_EQ(Convert(dir, inner, "inner", options), Convert(dir, clean, "clean", options));
  }

  // Without --despeckle a speck is motif, and the box holds it.
  Result r;
  Convert(dir, dusty, "trimmed", {"--trim", "--stats"}, &r);
  EXPECT_NE(r.out.find("  trimmed: 50 by 30 pixels to the motif's 48 by 28\n"), std::string::npos) << r.out;
}

// The box of a first reading never reaches past the rows of a second one: a
// picture written smaller meanwhile is refused.
TEST(CliTrim, ABoxPastThePictureReadAgainIsRefused) {
  testsupport::RowCollector rows;
  cli::CropSink crop(rows, cli::Box{2, 1, 10, 8});
  EXPECT_THROW(crop.Begin(9, 8), platform::Exception);
  EXPECT_THROW(crop.Begin(10, 7), platform::Exception);
  EXPECT_EQ(rows.begins, 0);
  crop.Begin(10, 8);
  EXPECT_EQ(rows.width, 8);
  EXPECT_EQ(rows.height, 7);
}

// --trim reads the rows, whatever kind of file gave them: a PNG's
// transparent pixels are background, as in a bitmap of the same pixels.
TEST(CliTrim, APngIsTrimmedAsTheBitmapOfItsPixels) {
  TempDir dir;
  const std::string rgba = ReadFile(kPng + "rgba-black-transparent.rgba");
  ASSERT_FALSE(rgba.empty());
  const int w = 13, h = static_cast<int>(rgba.size() / 4 / 13);
  const fs::path bmp = WriteBmp(dir, "white.bmp", w, h, [&](int x, int y) {
    const auto b = [&](int k) { return static_cast<uint8_t>(rgba[static_cast<size_t>((y * w + x) * 4 + k)]); };
    return b(3) < 128 ? RGB(255, 255, 255) : RGB(b(0), b(1), b(2));
  });
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{"--trim"}, {"--trim", "--pitch", "3"}, {"--trim", "--threshold", "600"}}) {
    SCOPED_TRACE(::testing::PrintToString(options));
    EXPECT_EQ(Convert(dir, kPng + "rgba-black-transparent.png", "png", options), Convert(dir, bmp, "bmp", options));
  }
}

TEST(CliNotes, AMotifThatFillsLittleOfTheSizeAskedForSaysThatTrimWouldCutTheMargins) {
  TempDir dir;
  const TColor black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  // The motif is 30 of 50 columns and 19 of 30 rows.
  const fs::path wide = WriteBmp(dir, "wide.bmp", 50, 30, [&](int x, int y) { return Logo(x, y, black, white); });
  // 45 of 50 columns, 19 of 30 rows.
  const fs::path broad = WriteBmp(dir, "broad.bmp", 50, 30, [&](int x, int y) {
    return (y >= 4 && y < 23 && x >= 2 && x < 47) ? black : white;
  });
  struct Case {
    const fs::path* input;
    std::vector<std::string> options;
    std::string note;  // "": none
  } cases[] = {
      {&wide, {"--width", "20"},
       "the motif's width is only 12.1 of the board's 20.0 mm (60%): the picture has margins; --trim cuts them, so "
       "that the motif itself gets the size asked for"},
      {&wide, {"--height", "9"},
       "the motif's height is only 5.8 of the board's 9.0 mm (64%): the picture has margins; --trim cuts them, so "
       "that the motif itself gets the size asked for"},
      {&wide, {"--width", "20", "--trim"}, ""},
      {&wide, {}, ""},              // no size asked for
      {&wide, {"--dpi", "100"}, ""},  // nor a side
      {&broad, {"--width", "20"}, ""},  // 90% of the width
      {&broad, {"--height", "9"},
       "the motif's height is only 5.8 of the board's 9.0 mm (64%): the picture has margins; --trim cuts them, so "
       "that the motif itself gets the size asked for"},
      {&wide, {"--width", "20", "--quiet"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options));
    Result r;
    Convert(dir, *c.input, "out", c.options, &r);
    EXPECT_EQ(r.err, c.note.empty() ? "" : "vesmark-convert: note: " + c.note + "\n");
  }
}

// A conversion that writes no segment says so, with what to try for the case.
TEST(CliNotes, AResultWithoutSegmentsSaysWhatToTry) {
  TempDir dir;
  const TColor white = RGB(255, 255, 255), pale = RGB(204, 204, 204);  // a sum of 612
  const fs::path pale_text =
      WriteBmp(dir, "pale.bmp", 20, 10, [&](int x, int y) { return x > 3 && x < 15 && y > 3 && y < 7 ? pale : white; });
  const fs::path blank = WriteBmp(dir, "blank.bmp", 20, 10, [&](int, int) { return white; });
  const fs::path black = WriteBmp(dir, "black.bmp", 20, 10, [&](int, int) { return RGB(0, 0, 0); });
  const fs::path grey_on_black = WriteBmp(dir, "grey-on-black.bmp", 20, 10, [&](int x, int) {
    return x < 10 ? RGB(0, 0, 0) : RGB(100, 100, 100);  // sums 0 and 300
  });
  // White art on a transparent ground, and a picture all transparent.
  std::vector<TColor> art(200, 0x00000000u), clear(200, 0x00FFFFFFu);
  for (int x = 3; x < 17; ++x) art[static_cast<size_t>(40 + x)] = art[static_cast<size_t>(60 + x)] = 0xFFFFFFFFu;
  WriteFile(dir / "white-art.bmp", testsupport::Bmp32Alpha(20, 10, art));
  WriteFile(dir / "clear.bmp", testsupport::Bmp32Alpha(20, 10, clear));
  const fs::path lone = WriteArt(dir, "lone.bmp", {"#...#", ".....", "..#.."});
  const fs::path one = WriteArt(dir, "one.bmp", {"...", ".#.", "..."});
  const std::string none = "no segment was written: ";
  struct Case {
    fs::path input;
    std::vector<std::string> options;
    std::string note;
  } cases[] = {
      {pale_text, {},
       none + "no pixel is dark (red + green + blue at most 480); for pale colours, --threshold auto, or "
              "--threshold 612 or more (the darkest pixel's sum)"},
      {blank, {}, none + "no pixel is dark (red + green + blue at most 480); the picture is of one colour, red + green "
                         "+ blue 765 everywhere"},
      {dir / "white-art.bmp", {"--alpha"},
       none + "no pixel is dark (red + green + blue at most 480); for light art on a transparent ground, --invert "
              "takes the light pixels as the motif"},
      {dir / "clear.bmp", {"--alpha"}, none + "every pixel is transparent; --no-alpha lets the colours decide"},
      {black, {"--invert"},
       none + "with --invert the light pixels are the motif, and no pixel is light (red + green + blue above 480); "
              "the picture is of one colour, red + green + blue 0 everywhere"},
      {grey_on_black, {"--invert"},
       none + "with --invert the light pixels are the motif, and no pixel is light (red + green + blue above 480); "
              "for dark colours, --threshold auto, or --threshold 299 or less (the lightest pixel's sum is 300)"},
      {lone, {},
       none + "the motif's 3 pixels stand each alone, and a single pixel with no dark neighbour is a segment only "
              "when it is elongated: at a --pitch of 2 or more with --elongate necessary (the default) or all"},
      {one, {"--elongate", "none", "--pitch", "3"},
       none + "the motif is one pixel, and a single pixel with no dark neighbour is a segment only when it is "
              "elongated: at a --pitch of 2 or more with --elongate necessary (the default) or all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.filename().string() + " " + ::testing::PrintToString(c.options));
    Result r;
    Convert(dir, c.input, "out", c.options, &r);
    EXPECT_EQ(r.out.rfind("Wrote 0 segments, ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "vesmark-convert: note: " + c.note + "\n");
    std::vector<std::string> quiet = c.options;
    quiet.push_back("-q");
    Convert(dir, c.input, "out", quiet, &r);
    EXPECT_EQ(r.out + r.err, "");
  }
  // What each note suggests gives a motif.
  for (const std::vector<std::string>& tried : std::vector<std::vector<std::string>>{
           {S(pale_text), "--threshold", "612"}, {S(pale_text), "--threshold", "auto"},
           {S(dir / "white-art.bmp"), "--alpha", "--invert"}, {S(grey_on_black), "--invert", "--threshold", "299"},
           {S(lone), "--pitch", "2"}}) {
    std::vector<std::string> args = tried;
    args.insert(args.end(), {"-o", S(dir / "tried.pcb")});
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("Wrote 0 ", 0), std::string::npos) << ::testing::PrintToString(tried) << r.out;
  }
  // In a batch the note names its file, and the batch goes on.
  fs::create_directories(dir / "batch");
  Result r = RunCli({S(blank), S(lone) + "-missing", S(pale_text), "-o", S(dir / "batch")});
  EXPECT_EQ(r.code, 1);
  const std::vector<std::string> err = Lines(r.err);
  ASSERT_EQ(err.size(), 3u) << r.err;
  EXPECT_EQ(err[0].rfind("vesmark-convert: " + S(blank) + ": note: " + none + "no pixel is dark", 0), 0u);
  EXPECT_EQ(err[2].rfind("vesmark-convert: " + S(pale_text) + ": note: " + none + "no pixel is dark", 0), 0u);
}

// The note's second reading of the picture comes after the files are in
// place: a picture that cannot be read again then makes the note say less,
// never the written conversion a failure.
TEST(CliEmptyNote, APictureThatCannotBeReadAgainLeavesTheConversionWritten) {
  TempDir dir;
  const fs::path blank = WriteBmp(dir, "blank.bmp", 20, 10, [](int, int) { return RGB(255, 255, 255); });
  platform::testing::FailOpensAfter(1);
  const Result r = RunCli({S(blank), "-o", S(dir / "blank.pcb")});
  platform::testing::FailOpensAfter(-1);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("Wrote 0 segments, ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "vesmark-convert: note: no segment was written: no pixel is dark (red + green + blue at most 480)\n");
  EXPECT_TRUE(fs::exists(dir / "blank.pcb"));
}

TEST(ToneSplit, OtsuParesTheTonesWhereTheyDifferMost) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint64_t>> tones;  // sum, pixels
    int limit;                                    // -1: no split
  } cases[] = {
      {"black and white", {{0, 10}, {765, 30}}, 382},  // the middle of 0 to 764
      {"two greys", {{300, 5}, {600, 500}}, 449},
      {"anti-aliased edges between", {{0, 100}, {200, 3}, {500, 3}, {765, 300}}, 349},
      {"one tone", {{480, 100}}, -1},
      {"one tone with its noise", {{214, 5}, {215, 40}, {216, 300}, {217, 60}, {218, 2}}, -1},
      {"nothing", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cli::ToneHistogram tones(false);
    uint64_t total = 0;
    for (const auto& [sum, n] : c.tones) total += n;
    tones.Begin(static_cast<int32_t>(total), 1);
    std::vector<TColor> row;
    for (const auto& [sum, n] : c.tones)
      for (uint64_t i = 0; i < n; ++i) row.push_back(RGB(sum / 3, sum / 3 + (sum % 3 > 0), sum / 3 + (sum % 3 > 1)));
    tones.Row(0, row.data());
    const std::optional<cli::ToneSplit> split = cli::SplitTones(tones);
    EXPECT_EQ(split ? split->Limit : -1, c.limit);
    // Whichever limit splits two tones, each class is one tone.
    if (split && c.tones.size() == 2) {
      EXPECT_NEAR(split->Separation, 1.0, 1e-9);
    }
  }
}

TEST(CliThreshold, AutoTakesTheLimitFromThePicturesOwnTones) {
  TempDir dir;
  const TColor white = RGB(255, 255, 255), pale = RGB(204, 204, 204);
  const fs::path pale_text =
      WriteBmp(dir, "pale.bmp", 20, 10, [&](int x, int y) { return x > 3 && x < 15 && y > 3 && y < 7 ? pale : white; });
  const fs::path greys = WriteBmp(dir, "greys.bmp", 20, 10, [&](int x, int) {
    return x < 5 ? RGB(100, 100, 100) : RGB(200, 200, 200);  // sums 300 and 600
  });
  std::vector<TColor> art(200, 0x00000000u);
  for (int x = 3; x < 17; ++x) art[static_cast<size_t>(40 + x)] = art[static_cast<size_t>(60 + x)] = 0xFFFFFFFFu;
  WriteFile(dir / "white-art.bmp", testsupport::Bmp32Alpha(20, 10, art));
  for (TColor& c : art)
    if (c) c = 0xFF646464u;  // sums of 300
  WriteFile(dir / "grey-art.bmp", testsupport::Bmp32Alpha(20, 10, art));
  const fs::path blank = WriteBmp(dir, "blank.bmp", 20, 10, [&](int, int) { return white; });
  struct Case {
    fs::path input;
    std::vector<std::string> options;
    int limit;  // chosen, and the same as giving it
    std::vector<std::string> same_as;  // options that give the same file; empty: --threshold limit
  } cases[] = {
      {pale_text, {}, 688, {}},                            // between 612 and 765
      {greys, {}, 449, {}},
      {greys, {"--invert", "--pitch", "2"}, 449, {}},      // the light class is the motif
      {dir / "white-art.bmp", {"--alpha"}, 765, {"--alpha", "--invert"}},  // one tone on a transparent ground: the art
      {dir / "white-art.bmp", {"--alpha", "--invert"}, 764, {"--alpha", "--invert"}},  // with --invert too
      {dir / "grey-art.bmp", {"--alpha", "--invert"}, 299, {"--alpha", "--threshold", "765"}},
      {blank, {}, 480, {}},                                // one tone alone: the window's limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.filename().string() + " " + ::testing::PrintToString(c.options));
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--threshold", "auto"});
    Result r;
    const std::string chosen = Convert(dir, c.input, "auto", options, &r);
    std::vector<std::string> given = c.options;
    given.insert(given.end(), {"--threshold", std::to_string(c.limit)});
    EXPECT_EQ(chosen, Convert(dir, c.input, "given", given));
    if (!c.same_as.empty()) {
      EXPECT_EQ(chosen, Convert(dir, c.input, "same", c.same_as));
    }
    const std::string line = Lines(r.out).at(0);
    EXPECT_NE(line.find(" mm, threshold " + std::to_string(c.limit) + ", to " + S(dir / "auto" / "x.pcb")),
              std::string::npos)
        << line;
  }
  // The last --threshold counts, "auto" or a number.
  Result r;
  Convert(dir, greys, "auto", {"--threshold", "auto", "--threshold", "100"}, &r);
  EXPECT_EQ(r.out.find("threshold"), std::string::npos) << r.out;
  r = RunCli({S(greys), "--threshold", "Auto"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--threshold must be a whole number from 0 to 765, or \"auto\", not \"Auto\""),
            std::string::npos)
      << r.err;
}

// A photo whose dark tones reach every corner is no white-on-black art: the
// note says so only of a picture of two tones.
TEST(CliThreshold, AutoNotesWhiteOnBlackOnlyForTwoTones) {
  TempDir dir;
  std::mt19937 random(7);
  // Dark noise (sums 0 to 300) around light noise (500 to 765) in the middle.
  std::vector<TColor> photo;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool middle = x >= 11 && x < 29 && y >= 11 && y < 29;
      const int sum = middle ? 500 + static_cast<int>(random() % 266) : static_cast<int>(random() % 301);
      photo.push_back(RGB(sum / 3, sum / 3, sum - 2 * (sum / 3)));
    }
  const fs::path noisy = WriteBmp(dir, "photo.bmp", 40, 40, [&](int x, int y) { return photo[y * 40 + x]; });
  const fs::path two = WriteBmp(dir, "two.bmp", 40, 40, [&](int x, int y) {
    return x >= 11 && x < 29 && y >= 11 && y < 29 ? RGB(255, 255, 255) : RGB(0, 0, 0);
  });
  const std::string note =
      "note: the motif covers more than half of the picture and all four corners: likely white-on-black art";
  Result r;
  Convert(dir, noisy, "out", {}, &r);
  EXPECT_NE(r.err.find(note), std::string::npos) << "the fixed limit notes it: " << r.err;
  Convert(dir, noisy, "out", {"--threshold", "auto"}, &r);
  EXPECT_EQ(r.err, "");
  Convert(dir, two, "out", {"--threshold", "auto"}, &r);
  EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
}
