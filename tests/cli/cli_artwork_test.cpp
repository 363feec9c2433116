// Artwork as users have it: PNG with transparency, sized in millimetres or by
// its resolution, despeckled, and the notes on results that will disappoint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/smallgroups.h"
#include "support/largest_allocation.h"
#include "cli/options.h"
#include "cli/resample.h"
#include "platform/errors.h"
#include "support/fixtures.h"

using namespace clitest;

namespace {

const std::string kPng = std::string(VESMARK_TEST_DATA) + "/png/";

std::vector<std::string> PngFixtures() { return testsupport::FixtureNames(kPng, ".png"); }

class PngFixture : public ::testing::TestWithParam<std::string> {};

// Each PNG converts as a 24-bit BMP of the same pixels does, its transparent
// pixels background (white; black for --invert), under the window's rule and
// under others; with --no-alpha its colours alone count.
TEST_P(PngFixture, ConvertsAsA24BitBitmapOfTheSamePixels) {
  const std::string& name = GetParam();
  TempDir dir;
  const fs::path png = dir / (name + ".png");
  fs::copy_file(kPng + name + ".png", png);
  const std::string rgba = ReadFile(kPng + name + ".rgba");
  WriteFile(dir / "white.bmp", testsupport::Bmp24(FromRgba(rgba, 13, image::RGB(255, 255, 255))));
  WriteFile(dir / "black.bmp", testsupport::Bmp24(FromRgba(rgba, 13, 0xFF000000u)));
  WriteFile(dir / "colours.bmp", testsupport::Bmp24(FromRgba(rgba, 13)));
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--pitch", "3", "--layout"}, {"--threshold", "300"}, {"--invert", "--elongate", "all", "--pitch", "2"}};
  for (const std::vector<std::string>& options : option_sets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    Result r;
    const std::string from_png = Convert(dir, png, "png", options, &r);
    const bool invert = std::find(options.begin(), options.end(), "--invert") != options.end();
    EXPECT_EQ(from_png, Convert(dir, dir / (invert ? "black.bmp" : "white.bmp"), "bmp", options));
    // Nothing is noted, but a result without a segment.
    if (Records(from_png).empty())
      EXPECT_EQ(r.err.rfind("vesmark-convert: note: no segment was written: ", 0), 0u) << r.err;
    else
      EXPECT_EQ(r.err, "");
    std::vector<std::string> no_alpha = options;
    no_alpha.push_back("--no-alpha");
    EXPECT_EQ(Convert(dir, png, "png", no_alpha), Convert(dir, dir / "colours.bmp", "bmp", options));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PngFixture, ::testing::ValuesIn(PngFixtures()),
                         testsupport::FixtureTestName);

TEST(CliPng, TheExtensionCountsInAnyCaseAndTheBlackTransparentBackgroundIsNotTheMotif) {
  TempDir dir;
  const fs::path icon = dir / "ICON.PNG";
  fs::copy_file(kPng + "rgba-black-transparent.png", icon);
  Result r = RunCli({S(icon), "--layout", "--stats"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The opaque square (4 x 5) and dot; the bar is less than half opaque.
  EXPECT_NE(r.out.find("  dark pixels: 21, covered by no segment: 1\n"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir / "ICON.pcb"));
  // Ignoring its transparency, the whole picture is black.
  r = RunCli({S(icon), "--layout", "--stats", "--no-alpha", "--quiet"});
  EXPECT_NE(r.out.find("  dark pixels: 91,"), std::string::npos) << r.out;
}

TEST(CliPng, ABrokenPngIsRefusedAndTheOldOutputStays) {
  TempDir dir;
  std::string png = ReadFile(kPng + "rgb-8.png");
  WriteFile(dir / "x.pcb", "precious\r\n");
  struct Case {
    std::string content;
    const char* reason;
  };
  const Case cases[] = {
      {png.substr(0, png.size() - 40), ""},
      {"\x89PNG\r\n", "(not a PNG file)"},  // too short for the signature: PNG by its name
  };
  for (const Case& c : cases) {
    WriteFile(dir / "broken.png", c.content);
    Result r = RunCli({S(dir / "broken.png"), "-o", S(dir / "x.pcb")});
    EXPECT_EQ(r.code, 1) << c.reason;
    EXPECT_EQ(r.err.rfind("vesmark-convert: PNG image is not valid (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(ReadFile(dir / "x.pcb"), "precious\r\n");
  }
}

TEST(CliKind, IsReadFromTheContentWhateverTheName) {
  TempDir dir;
  const std::string bmp = testsupport::Bmp24(testsupport::PictureFromArt({"##.", ".#."}));
  const std::string png = ReadFile(kPng + "rgb-8.png");
  WriteFile(dir / "bitmap.bmp", bmp);
  WriteFile(dir / "bitmap.png", bmp);
  WriteFile(dir / "picture.png", png);
  WriteFile(dir / "picture.bmp", png);
  for (const auto& [named, real] : {std::pair{"bitmap.png", "bitmap.bmp"}, {"picture.bmp", "picture.png"}}) {
    Result a = RunCli({S(dir / named), "--layout", "-o", S(dir / "a.pcb")});
    Result b = RunCli({S(dir / real), "--layout", "-o", S(dir / "b.pcb")});
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(ReadFile(dir / "a.pcb"), ReadFile(dir / "b.pcb")) << named;
  }
}

// --- Sizing.

TEST(TargetSize, CountsPixelsExactly) {
  using Mode = cli::SizeRequest::Mode;
  struct Case {
    const char* what;
    cli::SizeRequest request;
    int pitch;
    int32_t width, height;
    uint32_t x_per_metre, y_per_metre;
    int64_t new_width, new_height;
  } cases[] = {
      {"own pixels", {}, 3, 40, 30, 0, 0, 40, 30},
      // 20 mm at 0.0254 mm a pixel: 787.4 pixels; the height in proportion.
      {"20 mm wide, pitch 1", {Mode::Width, 20000000}, 1, 8000, 4000, 0, 0, 787, 394},
      {"20 mm wide, pitch 2", {Mode::Width, 20000000}, 2, 8000, 4000, 0, 0, 394, 197},
      {"20 mm wide, pitch 7", {Mode::Width, 20000000}, 7, 8000, 4000, 0, 0, 112, 56},
      {"half a pitch rounds up", {Mode::Width, 38100}, 1, 10, 10, 0, 0, 2, 2},
      {"far under a pitch: one pixel", {Mode::Width, 1}, 10, 100, 3, 0, 0, 1, 1},
      {"10 mm high", {Mode::Height, 10000000}, 4, 300, 600, 0, 0, 49, 98},
      {"larger than the picture", {Mode::Width, 2540000}, 1, 10, 5, 0, 0, 100, 50},
      // 600 pixels an inch: 1000 pixels are 42.33 mm, 1666.7 board units.
      {"600 dpi", {Mode::Dpi, 0, 600}, 1, 1000, 600, 0, 0, 1667, 1000},
      {"600 dpi, pitch 4", {Mode::Dpi, 0, 600}, 4, 1000, 600, 0, 0, 417, 250},
      {"the file's 600 dpi", {Mode::DpiFile}, 1, 1000, 600, 23622, 23622, 1667, 1000},
      {"the file's 72 dpi, 13 pixels", {Mode::DpiFile}, 1, 13, 7, 2835, 2835, 181, 97},
      // 1000 dpi across, 500 down: 100 pixels are 2.54 mm wide and 5.08 mm high.
      {"pixels twice as high as wide", {Mode::DpiFile}, 2, 100, 100, 39370, 19685, 50, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const cli::PixelSize s = cli::TargetSize(c.request, c.pitch, c.width, c.height, c.x_per_metre, c.y_per_metre);
    EXPECT_EQ(s.Width, c.new_width);
    EXPECT_EQ(s.Height, c.new_height);
  }
  EXPECT_THROW(cli::TargetSize({Mode::DpiFile}, 1, 10, 10, 0, 0), platform::Exception);
}

// The board width is within one pitch of what was asked, at several sizes and pitches.
TEST(CliSizing, TheBoardIsAsWideAsAskedWithinOnePitch) {
  TempDir dir;
  std::vector<std::string> art(60, std::string(90, '.'));
  for (int y = 10; y < 50; ++y) art[static_cast<size_t>(y)].replace(20, 50, std::string(50, '#'));
  const fs::path in = WriteArt(dir, "logo.bmp", art);
  for (const char* mm : {"1", "2.5", "5", "12.7", "30"}) {
    for (int pitch : {1, 2, 5, 10}) {
      SCOPED_TRACE(std::string(mm) + " mm at pitch " + std::to_string(pitch));
      Result r = RunCli({S(in), "--width", mm, "--pitch", std::to_string(pitch), "--stats", "--layout"});
      ASSERT_EQ(r.code, 0) << r.err;
      double width = 0, height = 0;
      ASSERT_EQ(std::sscanf(r.out.c_str(), "Wrote %*d segment%*[s], board %lf by %lf mm", &width, &height), 2) << r.out;
      const double pitch_mm = pitch * 0.0254;
      EXPECT_LE(std::abs(width - std::stod(mm)), pitch_mm / 2 + 1e-9) << r.out;
      EXPECT_NEAR(height / width, 60.0 / 90.0, pitch_mm / width + 1e-9) << r.out;
      EXPECT_NE(r.out.find("  resampled: 90 by 60 pixels to "), std::string::npos) << r.out;
    }
  }
  Result r = RunCli({S(in), "--height", "0.5", "--quiet", "--stats"});
  EXPECT_NE(r.out.find("  board: 0.7620 by 0.5080 mm\n"), std::string::npos) << r.out;  // 30 by 20 pixels
}

// A stroke keeps at least one pixel of the new grid as long as it covers
// enough of one: a line one pixel wide at half the width, three pixels wide
// at a quarter, wherever it lies.
TEST(CliSizing, ThinLinesAreKept) {
  TempDir dir;
  struct Case {
    int line_width;
    const char* new_width_mm;  // of a 96-pixel picture
  } cases[] = {{1, "1.2192"}, {3, "0.6096"}};  // 48 and 24 pixels at pitch 1
  for (const Case& c : cases) {
    for (int at = 0; at < 8; ++at) {
      SCOPED_TRACE("line " + std::to_string(c.line_width) + " at column " + std::to_string(40 + at));
      std::vector<std::string> art(16, std::string(96, '.'));
      const size_t n = static_cast<size_t>(c.line_width);
      for (std::string& row : art) row.replace(static_cast<size_t>(40 + at), n, std::string(n, '#'));
      const fs::path in = WriteArt(dir, "line.bmp", art);
      Result r = RunCli({S(in), "--width", c.new_width_mm, "--quiet", "--stats", "--no-vertical-segments",
                         "--elongate", "none"});
      ASSERT_EQ(r.code, 0) << r.err;
      // A column of dark pixels, one or two wide, all the way down.
      EXPECT_TRUE(r.out.find("  dark pixels: 8,") != std::string::npos ||
                  r.out.find("  dark pixels: 4,") != std::string::npos ||
                  r.out.find("  dark pixels: 16,") != std::string::npos)
          << r.out;
      EXPECT_EQ(r.out.find("  dark pixels: 0,"), std::string::npos) << r.out;
    }
  }
}

// Colours and opacity are averaged over what each new pixel covers, then the
// dark test applies: grey from black and white, transparency from a
// transparent half.
TEST(CliSizing, AveragesColoursAndOpacityThenTestsThem) {
  TempDir dir;
  // 4 x 1: black, white, black, black -> 2 x 1: (0+255)/2 = 127.5 -> 128 (dark), 0 (dark).
  const fs::path in = WriteArt(dir, "pairs.bmp", {"#.##"});
  Result r = RunCli({S(in), "--width", "0.0508", "--threshold", "383", "--stats", "--quiet"});
  EXPECT_NE(r.out.find("  dark pixels: 1,"), std::string::npos) << "sum 384 is light at 383: " << r.out;
  r = RunCli({S(in), "--width", "0.0508", "--threshold", "384", "--stats", "--quiet"});
  EXPECT_NE(r.out.find("  dark pixels: 2,"), std::string::npos) << r.out;
  // The icon's transparent background is interpolated into the square's
  // edge when it is doubled: four times its 21 pixels, within one pixel.
  const fs::path icon = dir / "icon.png";
  fs::copy_file(kPng + "rgba-black-transparent.png", icon);
  r = RunCli({S(icon), "--width", "0.6604", "--stats", "--quiet", "-o", S(dir / "big.pcb")});  // 26 x 14: doubled
  EXPECT_TRUE(r.out.find("  dark pixels: 84,") != std::string::npos || r.out.find("  dark pixels: 85,") != std::string::npos ||
              r.out.find("  dark pixels: 83,") != std::string::npos)
      << r.out;
}

// A transparent pixel's colour never shows, also when resampling mixes it
// with others: white art on a transparent black ground gets no dark fringe,
// and black art on it resamples as on a white ground.
TEST(CliSizing, TransparentColoursDoNotBleedIntoTheirNeighbours) {
  TempDir dir;
  // 6 x 2 halved to 3 x 1: each new pixel takes two columns of two rows.
  //   white | transparent black | black | transparent black | black | black
  std::vector<image::TColor> pixels;
  for (int y = 0; y < 2; ++y)
    for (image::TColor c : {0xFFFFFFFFu, 0x00000000u, 0xFF000000u, 0x00000000u, 0xFF000000u, 0xFF000000u})
      pixels.push_back(c);
  WriteFile(dir / "art.bmp", testsupport::Bmp32Alpha(6, 2, pixels));
  // The same art on a white ground, without transparency.
  WriteFile(dir / "flat.bmp", testsupport::Bmp24(testsupport::PictureFromArt({"..#.##", "..#.##"})));
  Result art = RunCli({S(dir / "art.bmp"), "--alpha", "--width", "0.0762", "--stats", "--quiet", "-o", S(dir / "a.pcb")});
  Result flat = RunCli({S(dir / "flat.bmp"), "--width", "0.0762", "--stats", "--quiet", "-o", S(dir / "b.pcb")});
  // White and transparent black: half opaque white, light (not the grey of
  // 255 and 0); black and transparent black: half opaque black, dark; black
  // and black: dark. On white, the middle pair is grey: dark too.
  EXPECT_NE(art.out.find("  dark pixels: 2,"), std::string::npos) << art.out;
  EXPECT_EQ(Records(ReadFile(dir / "a.pcb")), Records(ReadFile(dir / "b.pcb")));
}

TEST(CliSizing, DpiFromTheFileOrTheCommandLine) {
  TempDir dir;
  const fs::path png = dir / "p.png";
  fs::copy_file(kPng + "rgb-8-600dpi.png", png);
  // 13 x 7 pixels at 600 dpi: 0.5503 by 0.2963 mm, 21.7 by 11.7 board units.
  Result r = RunCli({S(png), "--dpi", "file", "--quiet", "--stats"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("  resampled: 13 by 7 pixels to 22 by 12\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out, RunCli({S(png), "--dpi", "600", "--quiet", "--stats"}).out);
  // A bitmap stores pixels per metre (2835: 72 dpi).
  const fs::path bmp = WriteArt(dir, "b.bmp", std::vector<std::string>(7, "#.#.#.#.#.#.#"));
  r = RunCli({S(bmp), "--dpi", "file", "--quiet", "--stats"});
  EXPECT_NE(r.out.find("  resampled: 13 by 7 pixels to 181 by 97\n"), std::string::npos) << r.out;
  // A file without a resolution is an error of that file.
  const fs::path plain = dir / "plain.png";
  fs::copy_file(kPng + "rgb-8.png", plain);
  r = RunCli({S(plain), "--dpi", "file"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vesmark-convert: The picture file stores no resolution; give it with --dpi N.\n");
  EXPECT_FALSE(fs::exists(dir / "plain.pcb"));
}

TEST(CliSizing, TooLargeASizeIsRefused) {
  TempDir dir;
  const fs::path in = WriteArt(dir, "dot.bmp", {"#"});
  Result r = RunCli({S(in), "--width", "9999", "--dpi", "1"});
  EXPECT_EQ(r.code, 2);
  r = RunCli({S(in), "--dpi", "1", "--pitch", "1"});  // 1 pixel at 1 dpi: 1000 board units
  EXPECT_EQ(r.code, 0) << r.err;
  const fs::path wide = WriteArt(dir, "wide.bmp", {std::string(200, '#')});
  r = RunCli({S(wide), "--height", "9000"});  // 354331 rows, 70 million columns
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: The resampled picture is too large: ", 0), 0u) << r.err;
}

// --- Despeckle.

TEST(CliDespeckle, RemovesTheGroupsSmallerThanAsked) {
  TempDir dir;
  // Groups of 1, 2, 3 (joined at a corner), 4 and 10 pixels.
  const fs::path in = WriteArt(dir, "specks.bmp", {
                                                      "#.........##....",
                                                      "...##.........#.",
                                                      ".....#.....####.",
                                                      "..##..........#.",
                                                      "..##.......####.",
                                                  });
  struct Case {
    const char* n;
    const char* line;
    const char* pixels;
  } cases[] = {
      {"1", "  despeckle: 0 groups of fewer than 1 pixels removed, 0 pixels in all\n", "  dark pixels: 20,"},
      {"2", "  despeckle: 1 group of fewer than 2 pixels removed, 1 pixel in all\n", "  dark pixels: 19,"},
      {"4", "  despeckle: 3 groups of fewer than 4 pixels removed, 6 pixels in all\n", "  dark pixels: 14,"},
      {"10", "  despeckle: 4 groups of fewer than 10 pixels removed, 10 pixels in all\n", "  dark pixels: 10,"},
      {"11", "  despeckle: 5 groups of fewer than 11 pixels removed, 20 pixels in all\n", "  dark pixels: 0,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    Result r = RunCli({S(in), "--despeckle", c.n, "--stats", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.pixels), std::string::npos) << r.out;
  }
  // What is left converts as a picture drawn without the specks.
  RunCli({S(in), "--despeckle", "4", "-o", S(dir / "a.pcb"), "--quiet"});
  const fs::path clean = WriteArt(dir, "clean.bmp", {
                                                        "................",
                                                        "..............#.",
                                                        "...........####.",
                                                        "..##..........#.",
                                                        "..##.......####.",
                                                    });
  RunCli({S(clean), "-o", S(dir / "b.pcb"), "--quiet"});
  EXPECT_EQ(Records(ReadFile(dir / "a.pcb")), Records(ReadFile(dir / "b.pcb")));
}

// An outline's motif is finer than the board's pixels, but what --despeckle
// removed is told in the board's pixels either way: in the statistics, and
// in the note when it removed everything. Specks of 1, 2 and 4 pixels of
// the board, each a whole block of the picture's pixels at half its size.
TEST(CliDespeckle, CountsThePixelsOfTheBoardAlsoForAnOutline) {
  TempDir dir;
  const auto speck = [](int x, int y) {
    return (x >= 60 && x < 62 && y >= 10 && y < 12) || (x >= 64 && x < 68 && y >= 20 && y < 22) ||
           (x >= 70 && x < 74 && y >= 30 && y < 34);
  };
  const fs::path dusty = dir / "dusty.bmp", bare = dir / "bare.bmp";
  WriteFile(dusty, testsupport::Bmp24(80, 40, [&](int x, int y) {
    const bool block = x >= 8 && x < 48 && y >= 8 && y < 32;
    return block || speck(x, y) ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  WriteFile(bare, testsupport::Bmp24(80, 40, [&](int x, int y) {
    return speck(x, y) ? image::RGB(0, 0, 0) : image::RGB(255, 255, 255);
  }));
  struct Case {
    const fs::path* input;
    std::string stream;  // "out" or "err"
    std::string expected;
  } cases[] = {
      {&dusty, "out", "  despeckle: 3 groups of fewer than 5 pixels removed, 7 pixels in all\n"},
      {&bare, "err", "--despeckle 5 removed the whole motif (3 groups, 7 pixels)"},
  };
  for (const Case& c : cases)
    for (const bool outline : {false, true}) {
      SCOPED_TRACE(c.input->filename().string() + (outline ? " --outline" : ""));
      std::vector<std::string> args = {S(*c.input), "-o", S(dir / "x.pcb"), "--pitch", "1", "--width", "1.016",
                                       "--despeckle", "5", "--stats"};
      if (outline) args.push_back("--outline");
      const Result r = RunCli(args);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_NE((c.stream == "out" ? r.out : r.err).find(c.expected), std::string::npos) << r.out << r.err;
    }
}

// --- Notes.

TEST(CliNotes, SayWhenAResultWillLikelyDisappoint) {
  TempDir dir;
  // 100,200 runs of two pixels: 200 a row, 501 rows.
  std::string row;
  for (int i = 0; i < 200; ++i) row += "##.";
  const fs::path many = WriteArt(dir, "many.bmp", std::vector<std::string>(501, row));
  const fs::path frame = WriteArt(dir, "frame.bmp", {"######", "#....#", "##..##", "######"});
  const fs::path light = WriteArt(dir, "light.bmp", {"......", ".####.", "..##..", "......"});
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string note;  // "": none
  } cases[] = {
      {"many segments", {S(many)},
       "vesmark-convert: note: 100200 segments: the design system may be slow to import them; a larger --pitch, a "
       "smaller --width or --despeckle gives fewer\n"},
      {"none left", {S(many), "--despeckle", "1003"},  // each column pair is one group of 1002
       "vesmark-convert: note: no segment was written: --despeckle 1003 removed the whole motif (200 groups, 200400 "
       "pixels); a smaller --despeckle keeps its larger groups\n"},
      {"white on black", {S(frame)},
       "vesmark-convert: note: the motif covers more than half of the picture and all four corners: likely "
       "white-on-black art; --invert takes the light pixels as the motif\n"},
      {"inverted by mistake", {S(light), "--invert"},
       "vesmark-convert: note: the motif covers more than half of the picture and all four corners: likely dark "
       "art on a light ground; without --invert the dark pixels are the motif\n"},
      {"inverted as it should be", {S(frame), "--invert"}, ""},
      {"quiet", {S(many), "--quiet"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", S(dir / "out.pcb")});
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, c.note);
  }
  // In a batch each note names its file.
  fs::create_directories(dir / "batch");
  Result r = RunCli({S(frame), S(light), "-o", S(dir / "batch")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err.rfind("vesmark-convert: " + S(frame) + ": note: the motif covers", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

TEST(CliOptions, SizingAndArtworkOptionsAreChecked) {
  TempDir dir;
  const fs::path in = WriteArt(dir, "a.bmp", {"#."});
  const std::vector<std::vector<std::string>> bad = {
      {"--width", "10", "--height", "10"}, {"--width", "0"},      {"--width", "-3"},   {"--width", "1,5"},
      {"--height", "10000"},               {"--dpi", "0"},        {"--dpi", "files"},  {"--dpi", "300", "--width", "2"},
      {"--despeckle", "0"},                {"--despeckle", "x"},  {"--alpha", "--no-alpha"}, {"--alpha=yes"},
  };
  for (const std::vector<std::string>& args : bad) {
    std::vector<std::string> all = {S(in)};
    all.insert(all.end(), args.begin(), args.end());
    Result r = RunCli(all);
    EXPECT_EQ(r.code, 2) << ::testing::PrintToString(args);
    EXPECT_NE(r.err.find("Usage: vesmark-convert"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(dir / "a.pcb"));
  Result help = RunCli({"--help"});
  for (const char* option : {"--alpha", "--no-alpha", "--width MM", "--height MM", "--dpi N", "--dpi file",
                             "--despeckle N", "PNG", "Notes on stderr"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

// --- A bitmap's own alpha channel.

TEST(CliBitmapAlpha, CountsOnlyWithAlphaAndANoteSaysWhatItWouldChange) {
  TempDir dir;
  // An opaque white row over two black ones whose left half is transparent,
  // one column half opaque.
  std::vector<image::TColor> pixels(6, 0xFFFFFFFFu);
  for (int y = 1; y < 3; ++y)
    for (int x = 0; x < 6; ++x) pixels.push_back(x < 3 ? 0x00000000u : x == 3 ? 0x80000000u : 0xFF000000u);
  WriteFile(dir / "alpha.bmp", testsupport::Bmp32Alpha(6, 3, pixels));
  WriteFile(dir / "solid.bmp", testsupport::Bmp24(testsupport::PictureFromArt({"......", "######", "######"})));
  WriteFile(dir / "right.bmp", testsupport::Bmp24(testsupport::PictureFromArt({"......", "...###", "...###"})));
  Result r;
  // The window's way: opacity ignored, and a note says what --alpha would do.
  EXPECT_EQ(Convert(dir, dir / "alpha.bmp", "a", {}, &r), Convert(dir, dir / "solid.bmp", "b", {}));
  EXPECT_EQ(r.err,
            "vesmark-convert: note: the bitmap's transparency is ignored, and 6 pixels less than half opaque are in "
            "the motif; --alpha makes them background\n");
  EXPECT_EQ(Convert(dir, dir / "alpha.bmp", "a", {"--alpha"}, &r), Convert(dir, dir / "right.bmp", "b", {}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Convert(dir, dir / "alpha.bmp", "a", {"--no-alpha"}, &r), Convert(dir, dir / "solid.bmp", "b", {}));
  EXPECT_EQ(r.err, "");
  // Transparency over light pixels changes nothing: no note on it.
  for (image::TColor& c : pixels) c |= 0xFFFFFF;
  WriteFile(dir / "light.bmp", testsupport::Bmp32Alpha(6, 3, pixels));
  Convert(dir, dir / "light.bmp", "a", {}, &r);
  EXPECT_EQ(r.err,
            "vesmark-convert: note: no segment was written: no pixel is dark (red + green + blue at most 480); the "
            "picture is of one colour, red + green + blue 765 everywhere\n");
}

TEST(CliBitmapAlpha, ImageMagicksAlphaBitmapsGiveTheirOpacity) {
  // Made with alpha (column + 1) / 13: columns 0 to 5 are less than half
  // opaque; in 1555 only the last column, the one wholly opaque, has the bit.
  struct Case {
    const char* name;
    int transparent_columns;
  } cases[] = {{"v5-32bpp-alpha", 6}, {"v5-16bpp-4444", 6}, {"v5-16bpp-1555", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path in = dir / (std::string(c.name) + ".bmp");
    fs::copy_file(std::string(VESMARK_TEST_DATA) + "/bmp/" + c.name + ".bmp", in);
    Result all = RunCli({S(in), "--threshold", "765", "--stats", "-o", S(dir / "a.pcb")});
    Result alpha = RunCli({S(in), "--threshold", "765", "--stats", "--quiet", "--alpha", "-o", S(dir / "b.pcb")});
    EXPECT_NE(all.out.find("  dark pixels: 91,"), std::string::npos) << all.out;
    EXPECT_NE(alpha.out.find("  dark pixels: " + std::to_string(7 * (13 - c.transparent_columns)) + ","),
              std::string::npos)
        << alpha.out;
    EXPECT_NE(all.err.find(std::to_string(7 * c.transparent_columns) + " pixels less than half opaque"),
              std::string::npos)
        << all.err;
  }
}

// --- The resampler and despeckle against plain reference versions.

// Collects rows as they come out of the resampler.
class Rows : public image::RowSink {
 public:
  void Begin(int32_t w, int32_t h) override {
    width = w;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0x12345678u);
  }
  void Row(int32_t y, const image::TColor* p) override { std::copy(p, p + width, pixels.begin() + y * width); }
  bool TakesAlpha() const override { return true; }
  void AlphaRow(int32_t y, const image::TColor* p) override { Row(y, p); }
  int32_t width = 0;
  std::vector<image::TColor> pixels;
};

// Each new pixel as the exact average over the source area it covers, in
// rational arithmetic, rounded to the nearest; `weighed`: each colour also
// counts by its opacity (a wholly transparent new pixel's colour is 0).
std::vector<image::TColor> ReferenceResample(const std::vector<image::TColor>& src, int64_t w, int64_t h,
                                                int64_t nw, int64_t nh, bool weighed = false) {
  std::vector<image::TColor> out;
  for (int64_t ty = 0; ty < nh; ++ty)
    for (int64_t tx = 0; tx < nw; ++tx) {
      uint64_t sums[4] = {}, weighed_sums[3] = {};
      for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
          // Overlap in units where a source pixel is nw (nh) long and a new one w (h).
          const int64_t ox = std::max<int64_t>(0, std::min((x + 1) * nw, (tx + 1) * w) - std::max(x * nw, tx * w));
          const int64_t oy = std::max<int64_t>(0, std::min((y + 1) * nh, (ty + 1) * h) - std::max(y * nh, ty * h));
          const image::TColor p = src[static_cast<size_t>(y * w + x)];
          for (int c = 0; c < 4; ++c) sums[c] += static_cast<uint64_t>(ox * oy) * ((p >> (8 * c)) & 0xFF);
          for (int c = 0; c < 3; ++c) weighed_sums[c] += static_cast<uint64_t>(ox * oy) * (p >> 24) * ((p >> (8 * c)) & 0xFF);
        }
      const uint64_t total = static_cast<uint64_t>(w * h);
      image::TColor v = static_cast<image::TColor>((2 * sums[3] + total) / (2 * total)) << 24;
      for (int c = 0; c < 3; ++c) {
        const uint64_t value = !weighed ? (2 * sums[c] + total) / (2 * total)
                               : sums[3] ? (2 * weighed_sums[c] + sums[3]) / (2 * sums[3])
                                         : 0;
        v |= static_cast<image::TColor>(value) << (8 * c);
      }
      out.push_back(v);
    }
  return out;
}

// Runs the resampler over `src` (w x h, top down or bottom up) to nw x nh.
std::vector<image::TColor> Resample(const std::vector<image::TColor>& src, int32_t w, int32_t h, int32_t nw,
                                    int32_t nh, bool bottom_up = false, bool weighed = false) {
  Rows rows;
  cli::SizeRequest request;
  request.mode = cli::SizeRequest::Mode::DpiFile;
  cli::Resampler resampler(rows, request, 1, weighed);
  // Pixels per metre that give exactly nw and nh: side * 10^7 / (ppm * 254) = n.
  const auto ppm = [](int32_t side, int32_t n) { return static_cast<uint32_t>(std::llround(side * 1e7 / (254.0 * n))); };
  resampler.Resolution(ppm(w, nw), ppm(h, nh));
  resampler.Begin(w, h);
  EXPECT_EQ(rows.width, nw);
  for (int32_t i = 0; i < h; ++i) {
    const int32_t y = bottom_up ? h - 1 - i : i;
    resampler.AlphaRow(y, src.data() + static_cast<size_t>(y) * w);
  }
  return rows.pixels;
}

TEST(Resampler, GivesTheExactAreaAverageTopDownAndBottomUpWhereNoSideGrows) {
  std::mt19937 random(12);
  struct Case {
    int32_t w, h, nw, nh;
  } cases[] = {{8, 8, 2, 2}, {7, 5, 3, 2}, {10, 1, 4, 1}, {13, 7, 13, 3}, {5, 5, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.nw) + "x" +
                 std::to_string(c.nh));
    std::vector<image::TColor> src(static_cast<size_t>(c.w * c.h));
    for (image::TColor& p : src) p = static_cast<image::TColor>(random());
    // Some pixels wholly transparent, some wholly opaque.
    for (size_t i = 0; i < src.size(); i += 3) src[i] &= i % 2 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    // --dpi with the pixel counts the case wants (Resample): 1000 board units an inch at pitch 1.
    for (auto [bottom_up, weighed] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(std::string(bottom_up ? "bottom up" : "top down") + (weighed ? ", weighed by opacity" : ""));
      EXPECT_EQ(Resample(src, c.w, c.h, c.nw, c.nh, bottom_up, weighed),
                ReferenceResample(src, c.w, c.h, c.nw, c.nh, weighed));
    }
  }
}

TEST(Resampler, AveragesASideThatShrinksExactlyWhereTheOtherGrows) {
  // A picture whose lines along the growing side are all the same: however
  // that side is interpolated, each of its new lines is the exact area
  // average of one such line, as where no side grows. Wide and tall sides
  // with many thousands of pixels a new pixel among them.
  std::mt19937 random(7);
  struct Case {
    int32_t w, h, nw, nh;
  } cases[] = {{7, 3, 3, 10}, {2, 9, 7, 4}, {13, 1, 4, 6}, {20000, 2, 1, 8}, {3, 30000, 5, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.nw) + "x" +
                 std::to_string(c.nh));
    const bool across = c.nw < c.w;  // the side that shrinks
    const int32_t n = across ? c.w : c.h, nn = across ? c.nw : c.nh;
    std::vector<image::TColor> line(static_cast<size_t>(n));
    for (image::TColor& p : line) p = static_cast<image::TColor>(random());
    for (size_t i = 0; i < line.size(); i += 3) line[i] &= i % 2 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    std::vector<image::TColor> src(static_cast<size_t>(c.w) * static_cast<size_t>(c.h));
    for (int32_t y = 0; y < c.h; ++y)
      for (int32_t x = 0; x < c.w; ++x) src[static_cast<size_t>(y) * c.w + x] = line[static_cast<size_t>(across ? x : y)];
    for (auto [bottom_up, weighed] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
      SCOPED_TRACE(std::string(bottom_up ? "bottom up" : "top down") + (weighed ? ", weighed by opacity" : ""));
      const std::vector<image::TColor> average =
          across ? ReferenceResample(line, n, 1, nn, 1, weighed) : ReferenceResample(line, 1, n, 1, nn, weighed);
      const std::vector<image::TColor> out = Resample(src, c.w, c.h, c.nw, c.nh, bottom_up, weighed);
      ASSERT_EQ(out.size(), static_cast<size_t>(c.nw) * static_cast<size_t>(c.nh));
      for (int32_t y = 0; y < c.nh; ++y)
        for (int32_t x = 0; x < c.nw; ++x)
          EXPECT_EQ(out[static_cast<size_t>(y) * c.nw + x], average[static_cast<size_t>(across ? x : y)])
              << std::hex << "at " << std::dec << x << "," << y;
    }
  }
}

TEST(Enlarger, EachNewPixelsWeightsAddUpToOne) {
  for (auto filter : {cli::Interpolation::Linear, cli::Interpolation::Cubic})
    for (auto [from, to] : {std::pair{1, 7}, {2, 9}, {3, 3}, {7, 100}, {48, 787}, {9, 4}, {100, 7}}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const cli::Enlarger::Taps t = cli::Enlarger::SideTaps(from, to, filter);
      ASSERT_EQ(t.first.size(), static_cast<size_t>(to) + 1);
      for (int32_t x = 0; x < to; ++x) {
        int64_t sum = 0;
        for (int32_t k = t.first[x]; k < t.first[x + 1]; ++k) {
          sum += t.weight[k];
          EXPECT_GE(t.source[k], 0);
          EXPECT_LT(t.source[k], from);
        }
        EXPECT_EQ(sum, cli::Enlarger::kOne) << x;
      }
      if (from == to)
        for (int32_t x = 0; x < to; ++x) {
          ASSERT_EQ(t.first[x + 1] - t.first[x], 1);
          EXPECT_EQ(t.source[t.first[x]], x) << "the same size keeps each pixel";
        }
    }
}

TEST(Enlarger, ASideKeptInFixedRoomHasTheTapsOfItsPlainList) {
  // Sides whose new pixels fall on each source pixel alike (10 times) and
  // unevenly, sides of one and of a few source pixels (every new pixel near
  // an end), and one long enough for the walk's running sums to drift if
  // they could.
  for (auto filter : {cli::Interpolation::Linear, cli::Interpolation::Cubic})
    for (auto [from, to] : {std::pair{1, 1}, {1, 9}, {2, 20}, {3, 3}, {3, 4}, {4, 5}, {5, 1000}, {7, 100},
                            {48, 787}, {1000, 1001}, {4099, 40990}, {9973, 200003}}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
      const cli::Enlarger::Taps t = cli::Enlarger::SideTaps(from, to, filter);
      const cli::Enlarger::Side side(from, to, filter);
      cli::Enlarger::Side::Walk walk(side);
      int32_t most = 0;
      for (int32_t x = 0; x < to; ++x) {
        const cli::Enlarger::Pixel at = side.At(x), next = walk.Next();
        ASSERT_EQ(at.first, next.first) << x;
        ASSERT_EQ(at.count, next.count) << x;
        ASSERT_EQ(at.count, t.first[x + 1] - t.first[x]) << x;
        for (int32_t k = 0; k < at.count; ++k) {
          ASSERT_EQ(at.first + k, t.source[t.first[x] + k]) << x;
          ASSERT_EQ(at.weight[k], t.weight[t.first[x] + k]) << x;
          ASSERT_EQ(next.weight[k], at.weight[k]) << x;
        }
        most = std::max(most, at.count);
      }
      EXPECT_LE(most, side.MostTaps());
    }
}

// Each new pixel straight from the taps of both sides: the sum over every
// pair of taps of their weights times the source pixel's colours (times its
// opacity when colours count by it), then rounded once, as the enlarger
// rounds.
std::vector<image::TColor> ReferenceEnlarge(const std::vector<image::TColor>& src, int32_t w, int32_t h, int32_t nw,
                                            int32_t nh, bool weighed, bool alpha, cli::Interpolation filter) {
  const cli::Enlarger::Taps across = cli::Enlarger::SideTaps(w, nw, filter), down = cli::Enlarger::SideTaps(h, nh, filter);
  const auto nearest = [](int64_t a, int64_t b) {
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
  };
  const auto channel = [&](int64_t v, int64_t total) {
    return static_cast<image::TColor>(std::clamp<int64_t>(total > 0 ? nearest(v, total) : 0, 0, 255));
  };
  const int64_t whole = int64_t{cli::Enlarger::kOne} * cli::Enlarger::kOne;
  std::vector<image::TColor> out;
  for (int32_t ty = 0; ty < nh; ++ty)
    for (int32_t tx = 0; tx < nw; ++tx) {
      int64_t sum[4] = {};
      for (int32_t j = down.first[ty]; j < down.first[ty + 1]; ++j)
        for (int32_t k = across.first[tx]; k < across.first[tx + 1]; ++k) {
          const image::TColor p = src[static_cast<size_t>(down.source[j]) * w + across.source[k]];
          const int64_t weight = int64_t{down.weight[j]} * across.weight[k];
          const int64_t opacity = alpha ? p >> 24 : 255;
          for (int c = 0; c < 3; ++c) sum[c] += weight * (weighed && alpha ? opacity : 1) * ((p >> (8 * c)) & 0xFF);
          sum[3] += weight * opacity;
        }
      image::TColor v = 0;
      if (weighed && alpha) {
        for (int c = 0; c < 3 && sum[3] > 0; ++c) v |= channel(sum[c], sum[3]) << (8 * c);
        v |= channel(sum[3], whole) << 24;
      } else {
        for (int c = 0; c < 3; ++c) v |= channel(sum[c], whole) << (8 * c);
        if (alpha) v |= channel(sum[3], whole) << 24;
      }
      out.push_back(v);
    }
  return out;
}

TEST(Enlarger, GivesTheSumsOfTheTapsOfBothSidesRoundedOnce) {
  // Both sides growing, one growing and one keeping its size, sides of one
  // and of a few source pixels (every tap near an end), and the cubic's
  // overshoot beyond black and white on sharp random colours.
  std::mt19937 random(31);
  struct Case {
    int32_t w, h, nw, nh;
  } cases[] = {{7, 5, 23, 19}, {5, 3, 41, 3}, {3, 6, 3, 17}, {1, 4, 9, 13}, {3, 2, 4, 7}, {2, 1, 20, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " to " + std::to_string(c.nw) + "x" +
                 std::to_string(c.nh));
    std::vector<image::TColor> src(static_cast<size_t>(c.w * c.h));
    for (image::TColor& p : src) p = static_cast<image::TColor>(random());
    for (size_t i = 0; i < src.size(); i += 3) src[i] &= i % 2 ? 0x00FFFFFFu : 0xFFFFFFFFu;
    for (auto filter : {cli::Interpolation::Linear, cli::Interpolation::Cubic})
      for (int flags = 0; flags < 8; ++flags) {
        const bool bottom_up = flags & 1, weighed = flags & 2, alpha = flags & 4;
        SCOPED_TRACE(std::string(bottom_up ? "bottom up" : "top down") + (weighed ? ", weighed" : "") +
                     (alpha ? ", with opacity" : "") + (filter == cli::Interpolation::Cubic ? ", cubic" : ", linear"));
        Rows rows;
        rows.Begin(c.nw, c.nh);
        cli::Enlarger enlarger(rows, c.w, c.h, c.nw, c.nh, weighed, filter);
        for (int32_t i = 0; i < c.h; ++i) {
          const int32_t y = bottom_up ? c.h - 1 - i : i;
          enlarger.Take(i, y, src.data() + static_cast<size_t>(y) * c.w, alpha);
        }
        EXPECT_EQ(rows.pixels, ReferenceEnlarge(src, c.w, c.h, c.nw, c.nh, weighed, alpha, filter));
      }
  }
}

TEST(Enlarger, AnEdgeEnlargedStaysWhereItWasAndSmooth) {
  // Black, black, white, white enlarged four times: the colours ramp
  // across the edge and cross the middle grey between new pixels 7 and 8,
  // where the edge was.
  const std::vector<image::TColor> edge = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
  const std::vector<image::TColor> wide = Resample(edge, 4, 1, 16, 1);
  for (int x = 1; x < 16; ++x) EXPECT_GE(wide[x] & 0xFF, wide[x - 1] & 0xFF) << x;
  for (int x = 0; x < 8; ++x) EXPECT_LT(wide[x] & 0xFF, 128) << x;
  for (int x = 8; x < 16; ++x) EXPECT_GE(wide[x] & 0xFF, 128) << x;
  EXPECT_GT(wide[8] & 0xFF, 0) << "grey between, not a step";
  EXPECT_LT(wide[7] & 0xFF, 255);
  // A diagonal edge enlarged eight times: each row's dark run grows by about
  // one pixel a row, where the area average would step by eight every
  // eighth row.
  const int32_t n = 12, k = 8;
  std::vector<image::TColor> diagonal;
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) diagonal.push_back(x <= y ? 0xFF000000u : 0xFFFFFFFFu);
  const std::vector<image::TColor> big = Resample(diagonal, n, n, n * k, n * k);
  int previous = -1;
  for (int32_t y = 2 * k; y < (n - 2) * k; ++y) {
    int run = 0;
    while (run < n * k && conversion::IsDarkColor(big[static_cast<size_t>(y) * n * k + run])) ++run;
    if (previous >= 0) {
      EXPECT_LE(std::abs(run - previous - 1), 2) << "row " << y << ": " << run << " after " << previous;
    }
    previous = run;
  }
  // The same rows come out bottom up, and a wholly transparent pixel's
  // colour never shows when colours count by their opacity.
  EXPECT_EQ(Resample(diagonal, n, n, n * k, n * k, true), big);
  const std::vector<image::TColor> halo = {0x00FF0000u, 0xFFFFFFFFu};  // transparent blue beside opaque white
  for (image::TColor c : Resample(halo, 2, 1, 9, 1, false, true)) {
    if (c >> 24) {
      EXPECT_EQ(c & 0xFFFFFF, 0xFFFFFFu) << std::hex << c;
    }
  }
}

// Groups by breadth-first search, one pixel at a time.
uint64_t ReferenceDespeckle(conversion::DarkMask& mask, uint64_t min_pixels, uint64_t* groups) {
  const int32_t w = mask.Width(), h = mask.Height();
  std::vector<int> seen(static_cast<size_t>(w * h), 0);
  uint64_t removed = 0;
  for (int32_t y0 = 0; y0 < h; ++y0)
    for (int32_t x0 = 0; x0 < w; ++x0) {
      if (!mask.Get(x0, y0) || seen[y0 * w + x0]) continue;
      std::vector<std::pair<int32_t, int32_t>> group;
      std::queue<std::pair<int32_t, int32_t>> next;
      next.push({x0, y0});
      seen[y0 * w + x0] = 1;
      while (!next.empty()) {
        auto [x, y] = next.front();
        next.pop();
        group.push_back({x, y});
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[ny * w + nx] || !mask.Get(nx, ny)) continue;
            seen[ny * w + nx] = 1;
            next.push({nx, ny});
          }
      }
      if (group.size() < min_pixels) {
        ++*groups;
        removed += group.size();
        for (auto [x, y] : group) mask.Row(y)[x >> 6] &= ~(uint64_t{1} << (x & 63));
      }
    }
  return removed;
}

TEST(Despeckle, RemovesWhatAFloodFillWouldOnRandomMasks) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    const int32_t w = 1 + static_cast<int32_t>(random() % 150), h = 1 + static_cast<int32_t>(random() % 40);
    const unsigned density = 20 + static_cast<unsigned>(random() % 60);  // percent
    conversion::DarkMask mask(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (random() % 100 < density) mask.Set(x, y);
    conversion::DarkMask expected = mask;
    const uint64_t min_pixels = 1 + random() % 30;
    uint64_t groups = 0;
    const uint64_t pixels = ReferenceDespeckle(expected, min_pixels, &groups);
    const cli::RemovedGroups r = cli::RemoveSmallGroups(mask, min_pixels);
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + ", fewer than " + std::to_string(min_pixels));
    EXPECT_EQ(r.Groups, groups);
    EXPECT_EQ(r.Pixels, pixels);
    for (int32_t y = 0; y < h; ++y)
      for (size_t i = 0; i < mask.WordsPerRow(); ++i) ASSERT_EQ(mask.Row(y)[i], expected.Row(y)[i]) << y;
  }
}

// Beside the mask, despeckle holds the runs of two rows, not the picture's: a
// checkerboard of 8 million runs in one group, and as many single dots, all
// removed, with no allocation of more than a few rows' worth.
TEST(Despeckle, HoldsTwoRowsOfRunsNotThePicturesRuns) {
  constexpr int32_t kSize = 4096;
  for (const bool dots : {false, true}) {
    conversion::DarkMask mask(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = (dots ? 0 : y % 2); x < kSize && (!dots || y % 2 == 0); x += 2) mask.Set(x, y);
    g_largest_allocation = 0;
    const cli::RemovedGroups r = cli::RemoveSmallGroups(mask, 2);
    EXPECT_LT(g_largest_allocation.load(), size_t{1} << 20) << dots;
    EXPECT_EQ(r.Groups, dots ? uint64_t{kSize / 2} * (kSize / 2) : 0u);
  }
}

TEST(Despeckle, AGroupDeeperThanAnyStackStaysWhole) {
  // A serpentine of 2000 rows: one group, kept at any size below its own.
  const int32_t w = 5, h = 2000;
  conversion::DarkMask mask(w, h);
  for (int32_t y = 0; y < h; ++y) {
    if (y % 2 == 0)
      for (int32_t x = 0; x < w; ++x) mask.Set(x, y);
    else
      mask.Set((y / 2) % 2 ? 0 : w - 1, y);
  }
  const cli::RemovedGroups r = cli::RemoveSmallGroups(mask, 6000);
  EXPECT_EQ(r.Groups, 0u);
  EXPECT_EQ(cli::RemoveSmallGroups(mask, 6001).Pixels, 1000u * 5 + 1000u);
}

}  // namespace
