// JPEG, GIF and SVG in the converter: each converts as the same pixels in a
// 24-bit bitmap do; the kind is read from the content whatever the name; a
// file that is no picture, or a damaged one, fails plainly and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/resample.h"
#include "image/svg/document.h"
#include "platform/source.h"
#include "support/fixtures.h"

using namespace clitest;

namespace {

const std::string kData = std::string(VESMARK_TEST_DATA) + "/";

// The Windows build reads JPEG and GIF through the system's codecs, SVG not
// at all.
#ifdef _WIN32
constexpr bool kReadsSvg = false;
#else
constexpr bool kReadsSvg = true;
#endif

std::vector<std::string> Fixtures(const std::string& folder, const std::string& extension) {
  return testsupport::FixtureNames(kData + folder, extension);
}

const std::vector<std::vector<std::string>> kOptionSets = {
    {}, {"--pitch", "3", "--layout"}, {"--threshold", "300"}, {"--invert", "--elongate", "all", "--pitch", "2"}};

// --- JPEG: as djpeg's bitmap of it, upright.

class JpegFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(JpegFixture, ConvertsAsDjpegsBitmapOfIt) {
  // Checked in jpeg_test by the brightness of each pixel instead.
  if (testsupport::kSystemJpegCodec && testsupport::JpegSubsampled(testsupport::ReadFileBytes(kData + "jpeg/" + GetParam() + ".jpg")))
    GTEST_SKIP() << "the system's codec upsamples subsampled colour its own way";
  TempDir dir;
  const fs::path jpeg = dir / "photo.jpg";
  fs::copy_file(kData + "jpeg/" + GetParam() + ".jpg", jpeg);
  std::vector<std::vector<std::string>> option_sets = kOptionSets;
  option_sets.push_back({"--width", "2.5"});  // resampled after it is turned upright
  for (const std::vector<std::string>& options : option_sets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    Result r;
    const std::string from_jpeg = Convert(dir, jpeg, "jpeg", options, &r);
    EXPECT_TRUE(from_jpeg == Convert(dir, kData + "jpeg/" + GetParam() + ".bmp", "bmp", options));
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, JpegFixture, ::testing::ValuesIn(Fixtures("jpeg", ".jpg")),
                         testsupport::FixtureTestName);

TEST(CliJpeg, ThePhotoIsHatchedUprightAndSizedByItsResolution) {
  // 41 x 23 stored; turned a quarter for orientation 6.
  TempDir dir;
  for (int n : {1, 6}) {
    Result r = RunCli({kData + "jpeg/orientation-" + std::to_string(n) + ".jpg", "-o", S(dir / "x.pcb"), "--pitch", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(n == 1 ? "board 10.4140 by 5.8420 mm" : "board 5.8420 by 10.4140 mm"), std::string::npos)
        << r.out;
  }
  // 300 pixels an inch: 41 pixels are 3.47 mm, 137 board units: 34 pixels at pitch 4.
  Result r = RunCli({kData + "jpeg/density-300dpi.jpg", "-o", S(dir / "x.pcb"), "--pitch", "4", "--dpi", "file"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("board 3.4544 by 1.9304 mm"), std::string::npos) << r.out;
}

// --- GIF: the first frame, its transparency as background.

class GifFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(GifFixture, ConvertsAsA24BitBitmapOfItsFirstFrame) {
  const std::string& name = GetParam();
  TempDir dir;
  const fs::path gif = dir / "art.gif";
  fs::copy_file(kData + "gif/" + name + ".gif", gif);
  const std::string rgba = ReadFile(kData + "gif/" + name + ".rgba");
  WriteFile(dir / "white.bmp", testsupport::Bmp24(FromRgba(rgba, 41, image::RGB(255, 255, 255))));
  WriteFile(dir / "black.bmp", testsupport::Bmp24(FromRgba(rgba, 41, 0xFF000000u)));
  for (const std::vector<std::string>& options : kOptionSets) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const bool invert = std::find(options.begin(), options.end(), "--invert") != options.end();
    EXPECT_TRUE(Convert(dir, gif, "gif", options) ==
                Convert(dir, dir / (invert ? "black.bmp" : "white.bmp"), "bmp", options));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, GifFixture, ::testing::ValuesIn(Fixtures("gif", ".gif")),
                         testsupport::FixtureTestName);

TEST(CliGif, NoAlphaShowsTheColoursTheFileStores) {
  TempDir dir;
  // The partial frame's screen outside it is the background colour, black.
  Result with = RunCli({kData + "gif/partial-frame.gif", "-o", S(dir / "a.pcb"), "--stats", "--quiet"});
  Result without = RunCli({kData + "gif/partial-frame.gif", "-o", S(dir / "b.pcb"), "--stats", "--quiet", "--no-alpha"});
  EXPECT_NE(with.out.find("  dark pixels: 72,"), std::string::npos) << with.out;  // 12 x 6
  EXPECT_NE(without.out.find("  dark pixels: 943,"), std::string::npos) << without.out;  // 41 x 23
}

// --- SVG: drawn at the board's grid.

// The pixels rsvg-convert draws the SVG at, converted: what the converter
// must write for the SVG with the same options (the size taken by the PNG's
// own pixels).
std::string ThroughRsvgConvert(const TempDir& dir, const fs::path& svg, int64_t width, int64_t height,
                               std::vector<std::string> options) {
  const fs::path png = dir / "drawn.png";
  const std::string command = "rsvg-convert -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o '" +
                              png.string() + "' '" + svg.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* sizing : {"--width", "--height", "--dpi"}) {
    auto at = std::find(options.begin(), options.end(), sizing);
    if (at != options.end()) options.erase(at, at + 2);
  }
  return Convert(dir, png, "png", options);
}

TEST(CliSvg, ConvertsAsRsvgConvertsPixelsAtTheBoardsGrid) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  const std::vector<std::vector<std::string>> option_sets = {
      {"--pitch", "6"},
      {"--width", "20", "--pitch", "6"},
      {"--height", "7.3", "--pitch", "2", "--invert"},
      {"--dpi", "300", "--pitch", "3", "--threshold", "600"},
  };
  for (const std::string name : {"shapes.svg", "shapes-compressed.svgz", "colours.svg", "viewbox-only.svg",
                                  "white-on-transparent.svg"}) {
    TempDir dir;
    const fs::path svg = dir / name;
    fs::copy_file(kData + "svg/" + name, svg);
    platform::FileSource source(platform::U(svg.string()));
    const image::svg::Document document(source);
    for (const std::vector<std::string>& options : option_sets) {
      SCOPED_TRACE(name + " " + ::testing::PrintToString(options));
      std::vector<platform::UString> args = {platform::U(name)};
      for (const std::string& a : options) args.push_back(platform::U(a));
      const cli::Options o = cli::ParseOptions(args);
      const cli::PixelSize size = cli::DrawingSize(o.size, o.settings.Scale, document.Width(), document.Height());
      const std::string from_svg = Convert(dir, svg, "svg", options);
      EXPECT_TRUE(from_svg == ThroughRsvgConvert(dir, svg, size.Width, size.Height, options));
    }
  }
}

TEST(CliSvg, ItsOwnSizeInItsUnitsOrTheSizeAskedFor) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> options;
    const char* board;
  } cases[] = {
      // 30 by 12 mm: 196.9 by 78.7 pixels of 0.1524 mm.
      {"shapes.svg", {"--pitch", "6"}, "board 30.0228 by 12.0396 mm"},
      {"shapes.svg", {"--width", "20", "--pitch", "6"}, "board 19.9644 by 7.9248 mm"},
      // 131 pixels high, and 131 x 2.5 = 327.5 across, rounded up.
      {"shapes.svg", {"--height", "20", "--pitch", "6"}, "board 49.9872 by 19.9644 mm"},
      // 240 by 120 px: 2.5 by 1.25 inches; at 300 pixels an inch 0.8 by 0.4.
      {"colours.svg", {"--pitch", "10"}, "board 63.5000 by 31.7500 mm"},
      {"colours.svg", {"--dpi", "300", "--pitch", "10"}, "board 20.3200 by 10.1600 mm"},
      {"colours.svg", {"--dpi", "file", "--pitch", "10"}, "board 63.5000 by 31.7500 mm"},
      // The view box in px: 90 by 45, 0.9375 by 0.46875 inches: 234.4 by
      // 117.2 pixels of 0.1016 mm.
      {"viewbox-only.svg", {"--pitch", "4"}, "board 23.7744 by 11.8872 mm"},
      // 1 by 0.5 inches.
      {"white-on-transparent.svg", {"--pitch", "5", "--invert"}, "board 25.4000 by 12.7000 mm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + ::testing::PrintToString(c.options));
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), {kData + "svg/" + c.name, "-o", S(dir / "x.pcb")});
    Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.board), std::string::npos) << r.out;
  }
}

TEST(CliSvg, LightArtOnNothingGivesNoMotifAndTransparencyIsBackground) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  TempDir dir;
  const std::string svg = kData + "svg/white-on-transparent.svg";
  // 1 by 0.5 inches at pitch 5: 200 by 100 pixels, 2 a unit of its view
  // box. Only the black bar at 60 % counts (40 x 20): white and pale grey
  // are light.
  Result r = RunCli({svg, "-o", S(dir / "x.pcb"), "--pitch", "5", "--stats", "--quiet"});
  EXPECT_NE(r.out.find("  dark pixels: 800,"), std::string::npos) << r.out;
  // --invert: the white square (60 x 60) and the grey bar (80 x 20); the
  // transparent ground stays background.
  r = RunCli({svg, "-o", S(dir / "x.pcb"), "--pitch", "5", "--stats", "--quiet", "--invert"});
  EXPECT_NE(r.out.find("  light pixels (the motif): 5200,"), std::string::npos) << r.out;
  // Ignoring opacity, the ground is white paper, and the half-transparent
  // bar a grey of 102, still dark.
  r = RunCli({svg, "-o", S(dir / "x.pcb"), "--pitch", "5", "--stats", "--quiet", "--no-alpha"});
  EXPECT_NE(r.out.find("  dark pixels: 800,"), std::string::npos) << r.out;
}

// --- The kind from the content, whatever the name.

TEST(CliKind, EachKindConvertsTheSameUnderEveryOtherKindsName) {
  TempDir dir;
  struct Kind {
    const char* name;
    std::string bytes;
    bool read;
  };
  const Kind kinds[] = {
      {"bmp", testsupport::Bmp24(testsupport::PictureFromArt({"##..#", ".###.", "#...#"})), true},
      {"png", ReadFile(kData + "png/rgba-8.png"), true},
      {"jpg", ReadFile(kData + "jpeg/baseline-420.jpg"), true},
      {"gif", ReadFile(kData + "gif/transparent.gif"), true},
      {"svg", ReadFile(kData + "svg/viewbox-only.svg"), kReadsSvg},
      {"svgz", ReadFile(kData + "svg/shapes-compressed.svgz"), kReadsSvg},
  };
  const char* names[] = {"bmp", "png", "jpg", "gif", "svg", "ico", "txt", ""};
  for (const Kind& kind : kinds) {
    if (!kind.read) continue;
    WriteFile(dir / (std::string("own.") + kind.name), kind.bytes);
    const std::string own = Convert(dir, dir / (std::string("own.") + kind.name), "own", {"--pitch", "4"});
    for (const char* name : names) {
      SCOPED_TRACE(std::string(kind.name) + " named ." + name);
      const std::string file = *name ? std::string("other.") + name : "other";
      WriteFile(dir / file, kind.bytes);
      EXPECT_TRUE(Convert(dir, dir / file, "converted", {"--pitch", "4"}) == own);
      fs::remove(dir / file);
    }
  }
}

// --- What is no picture, or a damaged one: exit 1, one line, nothing written.

TEST(CliKind, ANonPictureOrADamagedOneFailsAndTheOldOutputStays) {
  TempDir dir;
  const std::string kinds = kReadsSvg ? "BMP, PNG, JPEG, GIF and SVG" : "BMP, PNG, JPEG and GIF";
  const std::string jpeg = ReadFile(kData + "jpeg/progressive-422.jpg");
  const std::string gif = ReadFile(kData + "gif/interlaced.gif");
  const std::string svg = ReadFile(kData + "svg/shapes.svg");
  const std::string svgz = ReadFile(kData + "svg/shapes-compressed.svgz");
  const struct {
    const char* file;
    std::string bytes;
    std::string message;  // how the line begins, after "vesmark-convert: "
    bool read;
  } cases[] = {
      {"notes.txt", "a shopping list\n", "The file \"<>\" is not a picture this program converts; it converts " + kinds + " files.", true},
      {"data", std::string("\0\1\2\3", 4), "The file \"<>\" is not a picture this program converts; it converts " + kinds + " files.", true},
      {"notes.jpg", "a shopping list\n", "JPEG image is not valid (not a JPEG file)", true},
      {"notes.gif", "a shopping list\n", "GIF image is not valid (not a GIF file)", true},
      {"notes.svg", "a shopping list\n", "SVG image is not valid (", kReadsSvg},
      {"cut.jpg", jpeg.substr(0, jpeg.size() * 3 / 4), "JPEG image is not valid (the file ends inside the image data)", true},
      {"cut.gif", gif.substr(0, gif.size() - 40), "GIF image is not valid (the file ends inside the image data)", true},
      {"cut.svg", svg.substr(0, svg.size() - 30), "SVG image is not valid (", kReadsSvg},
      {"cut.svgz", svgz.substr(0, svgz.size() - 30), "SVG image is not valid (", kReadsSvg},
  };
  for (const auto& c : cases) {
    if (!c.read) continue;
    SCOPED_TRACE(c.file);
    WriteFile(dir / c.file, c.bytes);
    WriteFile(dir / "out.pcb", "precious\r\n");
    Result r = RunCli({S(dir / c.file), "-o", S(dir / "out.pcb")});
    EXPECT_EQ(r.code, 1);
    std::string message = c.message;
    if (message.find("<>") != std::string::npos) message.replace(message.find("<>"), 2, S(dir / c.file));
    EXPECT_EQ(r.err.rfind("vesmark-convert: " + message, 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "out.pcb"), "precious\r\n");
    EXPECT_TRUE(fs::exists(dir / c.file));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2) << "nothing else written";
    fs::remove(dir / c.file);
  }
}

TEST(CliSvg, TheWindowsBuildSaysItHasNoRendererAndWhereSvgIsRead) {
  if (kReadsSvg) GTEST_SKIP() << "this build reads SVG";
  TempDir dir;
  WriteFile(dir / "out.pcb", "precious\r\n");
  Result r = RunCli({kData + "svg/shapes.svg", "-o", S(dir / "out.pcb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "vesmark-convert: This build has no SVG renderer: SVG files are converted by the program for Linux, in "
            "Debian's package vesmark-convert.\n");
  EXPECT_EQ(ReadFile(dir / "out.pcb"), "precious\r\n");
}

TEST(CliSvg, ADrawingTooLargeToHoldIsRefusedBeforeItIsDrawn) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  TempDir dir;
  Result r = RunCli({kData + "svg/shapes.svg", "-o", S(dir / "x.pcb"), "--width", "9999"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: The SVG drawing is too large: 393661 x 157464 pixels", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir / "x.pcb"));
  // Sizes past any number of pixels, of its own or asked for through a thin
  // one, are too large too, never one pixel.
  WriteFile(dir / "huge.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1e20' height='4'/>");
  WriteFile(dir / "thin.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1e-20' height='4'/>");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {S(dir / "huge.svg")}, {S(dir / "thin.svg"), "--width", "10"}}) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", S(dir / "x.pcb")});
    r = RunCli(all);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("vesmark-convert: The SVG drawing is too large: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.pcb"));
  }
}

}  // namespace

namespace {

// --trim draws the part of the SVG that holds the motif at the size asked:
// the board is the motif's, all of it dark, within a pitch of the same motif
// drawn alone.
TEST(CliSvg, TrimDrawsTheMotifsPartAtTheSizeAsked) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  TempDir dir;
  // A 20 x 10 mm rectangle in the middle of a 40 x 20 mm page, and alone.
  WriteFile(dir / "margins.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='40mm' height='20mm' viewBox='0 0 400 200'>"
            "<rect x='100' y='50' width='200' height='100'/></svg>");
  WriteFile(dir / "alone.svg",
            "<svg xmlns='http://www.w3.org/2000/svg' width='20mm' height='10mm' viewBox='0 0 200 100'>"
            "<rect width='200' height='100'/></svg>");
  const auto board = [&](const std::string& svg, std::vector<std::string> options) {
    options.insert(options.begin(), {S(dir / svg), "-o", S(dir / "x.pcb"), "--pitch", "2", "--stats"});
    const Result r = RunCli(options);
    EXPECT_EQ(r.code, 0) << r.err;
    double w = 0, h = 0;
    long long dark = 0;
    EXPECT_EQ(std::sscanf(r.out.c_str(), "Wrote %*d segment%*[s], board %lf by %lf mm", &w, &h), 2) << r.out;
    const size_t at = r.out.find("dark pixels: ");
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at != std::string::npos) dark = std::stoll(r.out.substr(at + 13));
    // Every pixel of the board is the motif's.
    EXPECT_EQ(dark, std::llround(w / 0.0508) * std::llround(h / 0.0508)) << r.out;
    return std::pair{w, h};
  };
  for (const std::vector<std::string>& size : {std::vector<std::string>{}, {"--width", "30"}, {"--height", "3.3"}}) {
    SCOPED_TRACE(::testing::PrintToString(size));
    std::vector<std::string> trimmed = size;
    trimmed.push_back("--trim");
    const auto [w, h] = board("margins.svg", trimmed);
    const auto [alone_w, alone_h] = board("alone.svg", size);
    EXPECT_NEAR(w, alone_w, 0.0508 + 1e-9);
    EXPECT_NEAR(h, alone_h, 0.0508 + 1e-9);
  }
}

}  // namespace

namespace {

// An SVG's outline is drawn finer than the board's pixels, but --trim cuts
// the same part of it and gives it the same board as the row hatch: at the
// drawing's own size and at a size asked for, at a coarse and a fine pitch.
TEST(CliSvg, TrimGivesTheOutlineTheRowHatchsBoard) {
  if (!kReadsSvg) GTEST_SKIP() << "this build reads no SVG";
  TempDir dir;
  const auto board = [&](const std::string& svg, std::vector<std::string> options) {
    options.insert(options.begin(), {kData + "svg/" + svg, "-o", S(dir / "x.pcb"), "--trim"});
    const Result r = RunCli(options);
    EXPECT_EQ(r.code, 0) << r.err;
    const size_t at = r.out.find(", board ");
    return at == std::string::npos ? r.out : r.out.substr(at, r.out.find(" mm", at) - at);
  };
  for (const std::string svg : {"shapes.svg", "colours.svg", "viewbox-only.svg"})
    for (const std::vector<std::string>& size : std::vector<std::vector<std::string>>{
             {"--pitch", "4"}, {"--pitch", "1"}, {"--pitch", "4", "--width", "20"}, {"--pitch", "1", "--width", "20"}}) {
      SCOPED_TRACE(svg + " " + ::testing::PrintToString(size));
      std::vector<std::string> outline = size;
      outline.push_back("--outline");
      EXPECT_EQ(board(svg, outline), board(svg, size));
    }
}

}  // namespace
