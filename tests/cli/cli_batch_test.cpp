// vesmark-convert beyond the window: batches, output folders, the motif's
// threshold and polarity, statistics, and the options that choose them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/options.h"

using namespace clitest;

namespace {

std::vector<std::u16string> U(const std::vector<std::string>& args) {
  std::vector<std::u16string> u;
  for (const std::string& a : args) u.push_back(platform::U(a));
  return u;
}

}  // namespace

TEST(CliOptions, AcceptedValues) {
  struct Case {
    std::vector<std::string> args;
    int threshold;
    bool invert;
    double line_width;  // 0: none given
    bool stats;
    size_t inputs;
  };
  const Case cases[] = {
      {{"a.bmp"}, 480, false, 0, false, 1},
      {{"a.bmp", "--threshold", "0"}, 0, false, 0, false, 1},
      {{"a.bmp", "--threshold=765"}, 765, false, 0, false, 1},
      {{"--invert", "a.bmp", "--threshold", "12"}, 12, true, 0, false, 1},
      {{"a.bmp", "--preview", "p.svg", "--line-width", "0.2"}, 480, false, 0.2, false, 1},
      {{"a.bmp", "--preview=p.svg", "--line-width=.05"}, 480, false, 0.05, false, 1},
      {{"a.bmp", "--preview", "p.svg", "--line-width", "3"}, 480, false, 3, false, 1},
      {{"a.bmp", "b.bmp", "c.bmp", "--stats"}, 480, false, 0, true, 3},
  };
  for (const Case& c : cases) {
    cli::Options o = cli::ParseOptions(U(c.args));
    EXPECT_EQ(o.motif.Limit, c.threshold) << c.args.back();
    EXPECT_EQ(o.motif.Invert, c.invert) << c.args.back();
    EXPECT_NEAR(o.line_width_mm.value_or(0), c.line_width, 1e-12) << c.args.back();
    EXPECT_EQ(o.stats, c.stats) << c.args.back();
    EXPECT_EQ(o.inputs.size(), c.inputs) << c.args.back();
  }
}

TEST(CliOptions, UsageErrorsOfTheNewOptionsExitWith2) {
  const std::vector<std::vector<std::string>> cases = {
      {"a.bmp", "--threshold", "766"},
      {"a.bmp", "--threshold", "-1"},
      {"a.bmp", "--threshold", "4x"},
      {"a.bmp", "--threshold", "0480"},  // four digits
      {"a.bmp", "--threshold"},
      {"a.bmp", "--invert=yes"},
      {"a.bmp", "--stats=1"},
      {"a.bmp", "--preview"},
      {"a.bmp", "--preview="},
      {"a.bmp", "--preview", "a.svg", "--preview", "b.svg"},
      {"a.bmp", "--line-width", "0.2"},  // only with a preview
      {"a.bmp", "--preview", "a.svg", "--line-width", "0"},
      {"a.bmp", "--preview", "a.svg", "--line-width", "1."},
      {"a.bmp", "--preview", "a.svg", "--line-width", "1,5"},
      {"a.bmp", "--preview", "a.svg", "--line-width", "101"},
      {"a.bmp", "b.bmp", "-o", "x", "-o", "y"},
      {"a.bmp", "b.bmp", "-o", ""},
      {"a.bmp", "--output="},
  };
  TempDir dir;
  WriteArt(dir, "a.bmp", {"##"});
  WriteArt(dir, "b.bmp", {"##"});
  for (auto args : cases) {
    // Real inputs: a usage error must stop before converting any of them.
    for (std::string& a : args)
      if (a == "a.bmp" || a == "b.bmp") a = S(dir / a);
    Result r = RunCli(args);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_NE(r.err.find("Usage: vesmark-convert INPUT.bmp"), std::string::npos);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testsupport::Listing(dir.Path()), "a.bmp\nb.bmp\n") << args.back();
  }
}

TEST(CliOptions, HelpDocumentsEveryOption) {
  Result help = RunCli({"--help"});
  EXPECT_EQ(help.code, 0);
  for (const char* option : {"-o, --output", "--pitch N", "--format", "--layout", "--no-vertical-segments",
                             "--elongate", "--threshold N", "--invert", "--preview FILE.svg", "--line-width MM",
                             "--stats", "--quiet", "--help", "--version", "several inputs", "folder", "--trim",
                             "--threshold auto"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

TEST(CliBatch, AFailingFileIsReportedWithItsPathAndTheOthersAreConverted) {
  TempDir dir;
  fs::path a = WriteArt(dir, "a.bmp", {"##", ".."});
  fs::path bad = dir / "bad.bmp";
  WriteFile(bad, "BM this is not a bitmap");
  fs::path c = WriteArt(dir, "c.bmp", {"###"});
  Result r = RunCli({S(a), S(bad), S(c), "--layout"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: " + S(bad) + ": Bitmap image is not valid", 0), 0u) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "Wrote 1 segment, board 0.0508 by 0.0508 mm, to " + S(dir / "a.pcb"),
                              "Wrote 1 segment, board 0.0762 by 0.0254 mm, to " + S(dir / "c.pcb"),
                              "3 files: 2 converted, 1 failed",
                          }));
  EXPECT_EQ(Records(ReadFile(dir / "a.pcb")), (std::vector<std::string>{"1000 1002 1001 1002 0 23"}));
  EXPECT_EQ(Records(ReadFile(dir / "c.pcb")), (std::vector<std::string>{"1000 1001 1002 1001 0 23"}));
  EXPECT_FALSE(fs::exists(dir / "bad.pcb"));

  // Each file of a batch is what converting it alone writes.
  ASSERT_EQ(RunCli({S(a), "--layout", "-q", "-o", S(dir / "alone.pcb")}).code, 0);
  EXPECT_EQ(ReadFile(dir / "alone.pcb"), ReadFile(dir / "a.pcb"));

  // Quiet and all well: nothing at all. Quiet with a failure: the message and the count.
  r = RunCli({S(a), S(c), "-q"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out + r.err, "");
  r = RunCli({S(a), S(dir / "missing.bmp"), "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "2 files: 1 converted, 1 failed\n");
  EXPECT_EQ(r.err.rfind("vesmark-convert: " + S(dir / "missing.bmp") + ": Cannot open file", 0), 0u) << r.err;
  r = RunCli({S(a), S(c)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Lines(r.out).back(), "2 files: 2 converted, 0 failed");
}

TEST(CliBatch, OutputNamesAFolderForSeveralInputs) {
  TempDir dir;
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  fs::create_directories(dir / "out");
  fs::path x = WriteArt(dir, "one/x.bmp", {"#.", ".#"});
  fs::path y = WriteArt(dir, "two/y.b.bmp", {"##"});
  for (std::string folder : {S(dir / "out"), S(dir / "out") + "/"}) {
    Result r = RunCli({S(x), S(y), "-o", folder, "-q", "--preview", folder});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(testsupport::Listing(dir / "out"), "x.pcb\nx.svg\ny.b.pcb\ny.b.svg\n");
    // The component is named after its own output file.
    EXPECT_NE(ReadFile(dir / "out" / "x.pcb").find("    (\"x\" 1001 1001 0 0 0 21)"), std::string::npos);
    EXPECT_NE(ReadFile(dir / "out" / "y.b.pcb").find("    (\"y.b\" 1001 1001 0 0 0 21)"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "out" / "x.svg").rfind("<?xml", 0), 0u);
    for (const char* name : {"x.pcb", "x.svg", "y.b.pcb", "y.b.svg"}) fs::remove(dir / "out" / name);
  }
  EXPECT_EQ(testsupport::Listing(dir / "one"), "x.bmp\n");

  // Two inputs of one name would write one file twice: the second fails.
  fs::path x2 = WriteArt(dir, "two/x.bmp", {"###"});
  Result r = RunCli({S(x), S(x2), "-o", S(dir / "out"), "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "2 files: 1 converted, 1 failed\n");
  EXPECT_EQ(r.err, "vesmark-convert: " + S(x2) + ": \"" + S(dir / "out" / "x.pcb") +
                       "\" is also the target of an earlier input in this batch.\n");
  EXPECT_EQ(Records(ReadFile(dir / "out" / "x.pcb")).size(), 1u) << "the first input's file stays";
  // The same for previews: beside their inputs the PCB files differ, in the preview folder not.
  r = RunCli({S(x), S(x2), "--preview", S(dir / "out"), "-q"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "vesmark-convert: " + S(x2) + ": \"" + S(dir / "out" / "x.svg") +
                       "\" is also the target of an earlier input in this batch.\n");
  EXPECT_FALSE(fs::exists(dir / "two" / "x.pcb"));
  // A preview never replaces the input or the output.
  for (const fs::path& target : {x, dir / "one" / "x.pcb"}) {
    const std::string before = fs::exists(target) ? ReadFile(target) : "";
    r = RunCli({S(x), "--preview", S(target), "-q"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("vesmark-convert: the preview \"" + S(target) + "\" would replace the ", 0), 0u) << r.err;
    EXPECT_EQ(fs::exists(target) ? ReadFile(target) : "", before);
  }

  // Nor another input that is a picture (whatever its name), though an old
  // PCB file among the inputs is replaced as a run again over "*" needs.
  {
    fs::create_directories(dir / "art");
    const fs::path logo = WriteArt(dir, "art/logo.bmp", {"##"});
    WriteFile(dir / "art" / "logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>");
    r = RunCli({S(logo), S(dir / "art" / "logo.svg"), "--preview", S(dir / "art"), "-q", "-j", "1"});
    EXPECT_EQ(r.err.find("vesmark-convert: " + S(logo) + ": the preview \"" + S(dir / "art" / "logo.svg") +
                         "\" would replace the input \"" + S(dir / "art" / "logo.svg") + "\" of this batch.\n"),
              0u) << r.err;
    EXPECT_EQ(ReadFile(dir / "art" / "logo.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>");
    fs::copy_file(logo, dir / "art" / "logo.pcb");  // a picture under the output's name
    r = RunCli({S(logo), S(dir / "art" / "logo.pcb"), "-q"});
    EXPECT_EQ(r.err.find("vesmark-convert: " + S(logo) + ": the output \""), 0u) << r.err;
    EXPECT_NE(r.err.find("\" would replace the input \"" + S(dir / "art" / "logo.pcb") + "\" of this batch.\n"),
              std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(dir / "art" / "logo.pcb"), ReadFile(logo));
    WriteFile(dir / "art" / "logo.pcb", "an old PCB file");
    r = RunCli({S(logo), S(dir / "art" / "logo.pcb"), "-q", "-j", "1"});
    EXPECT_EQ(Records(ReadFile(dir / "art" / "logo.pcb")).size(), 1u) << r.err;
  }

  // A folder that does not exist is made, with its parents, before anything
  // is converted.
  r = RunCli({S(x), S(y), "-o", S(dir / "new" / "deeper"), "--preview", S(dir / "new" / "views"), "-q"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testsupport::Listing(dir / "new" / "deeper"), "x.pcb\ny.b.pcb\n");
  EXPECT_EQ(testsupport::Listing(dir / "new" / "views"), "x.svg\ny.b.svg\n");
  // One that cannot be made is one failure, and nothing is converted.
  WriteFile(dir / "file", "a file");
  for (const fs::path& folder : {dir / "file", dir / "file" / "sub"}) {
    r = RunCli({S(x), S(y), "-o", S(folder)});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("vesmark-convert: Cannot create folder \"" + S(folder) + "\". ", 0), 0u) << r.err;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(ReadFile(dir / "file"), "a file");
  }
  r = RunCli({S(x), S(y), "-o", S(dir / "out"), "--preview", S(dir / "file")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: Cannot create folder \"" + S(dir / "file") + "\". ", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out" / "y.b.pcb")) << "nothing converted";
}

TEST(CliBatch, OneInputGoesIntoAFolderThatOutputNames) {
  TempDir dir;
  fs::path x = WriteArt(dir, "x.bmp", {"##"});
  fs::create_directories(dir / "there");
  const std::string slash(1, fs::path::preferred_separator);
  struct Case {
    std::string output;   // under the test's folder
    std::string written;  // the file it writes, under the test's folder
  };
  const Case cases[] = {
      {"there", "there/x.pcb"},                 // an existing folder
      {"there/", "there/x.pcb"},                // the same, ending in a delimiter
      {"made/in/one/", "made/in/one/x.pcb"},    // made, with its parents
      {"made" + slash, "made/x.pcb"},
      {"plain", "plain"},                       // no folder: a file of that name
      {"there/named.pcb", "there/named.pcb"},
  };
  for (const Case& c : cases) {
    Result r = RunCli({S(x), "-o", S(dir.Path()) + "/" + c.output});
    ASSERT_EQ(r.code, 0) << c.output << ": " << r.err;
    const fs::path written = dir / c.written;
    EXPECT_TRUE(fs::is_regular_file(written)) << c.output;
    EXPECT_NE(r.out.find(" to "), std::string::npos);
    // The component is named after the file written.
    const std::string name = written.stem().string();
    EXPECT_NE(ReadFile(written).find("(\"" + name + "\" 1001 1001"), std::string::npos) << c.output;
    fs::remove(written);
  }
  // A preview goes into its folder the same way.
  Result r = RunCli({S(x), "-q", "-o", S(dir / "there"), "--preview", S(dir / "views") + "/"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(testsupport::Listing(dir / "there"), "x.pcb\n");
  EXPECT_EQ(testsupport::Listing(dir / "views"), "x.svg\n");
  // A folder that ends in a delimiter and cannot be made: the message, nothing written.
  WriteFile(dir / "file", "a file");
  r = RunCli({S(x), "-o", S(dir / "file") + "/sub/"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: Cannot create folder \"", 0), 0u) << r.err;
  EXPECT_EQ(ReadFile(dir / "file"), "a file");
}

// One row per grey level: each motif row gives one two-pixel run.
TEST(CliMotif, ThresholdAndInvertChooseTheRowsOfAGreyPicture) {
  const image::TColor greys[] = {
      image::RGB(0, 0, 0),        // row 0: 0
      image::RGB(100, 100, 100),  // row 1: 300
      image::RGB(160, 160, 160),  // row 2: 480
      image::RGB(200, 200, 81),   // row 3: 481, not grey: the three are added
      image::RGB(200, 200, 200),  // row 4: 600
      image::RGB(255, 255, 255),  // row 5: 765
  };
  std::vector<image::TColor> pixels;
  for (image::TColor g : greys) pixels.insert(pixels.end(), {g, g});
  TempDir dir;
  fs::path in = dir / "grey.bmp";
  WriteFile(in, testsupport::Bmp24(image::Picture(2, 6, pixels)));

  struct Case {
    std::vector<std::string> options;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {{}, {0, 1, 2}},
      {{"--threshold", "480"}, {0, 1, 2}},
      {{"--threshold", "481"}, {0, 1, 2, 3}},
      {{"--threshold", "479"}, {0, 1}},
      {{"--threshold", "300"}, {0, 1}},
      {{"--threshold", "0"}, {0}},
      {{"--threshold", "765"}, {0, 1, 2, 3, 4, 5}},
      {{"--invert"}, {3, 4, 5}},
      {{"--invert", "--threshold", "600"}, {5}},
      {{"--invert", "--threshold", "0"}, {1, 2, 3, 4, 5}},
      {{"--invert", "--threshold", "765"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {S(in), "-q", "--layout"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Result r = RunCli(args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> expected;
    for (int row : c.rows) {
      const std::string y = std::to_string(1006 - row);
      expected.push_back("1000 " + y + " 1001 " + y + " 0 23");
    }
    EXPECT_EQ(Records(ReadFile(dir / "grey.pcb")), expected) << (c.options.empty() ? "defaults" : c.options.back());
  }

  // The window's threshold given explicitly writes the very same bytes.
  ASSERT_EQ(RunCli({S(in), "-q", "-o", S(dir / "default.pcb")}).code, 0);
  ASSERT_EQ(RunCli({S(in), "-q", "-o", S(dir / "explicit.pcb"), "--threshold", "480"}).code, 0);
  std::string d = ReadFile(dir / "default.pcb"), e = ReadFile(dir / "explicit.pcb");
  for (size_t at; (at = e.find("\"explicit\"")) != std::string::npos;) e.replace(at, 10, "\"default\"");
  EXPECT_EQ(d, e);
}

TEST(CliMotif, TheRuleAt480BuildsTheWindowsMaskBitForBitAndItsInverse) {
  // 130 columns: two full words and a partial one, whose spare bits stay clear.
  std::mt19937 random(7);
  const int32_t w = 130, h = 5;
  std::vector<image::TColor> pixels(w * h);
  for (image::TColor& p : pixels) p = static_cast<image::TColor>(random()) | 0xFF000000u;
  conversion::DarkMaskBuilder window;
  conversion::DarkMaskBuilder own(image::DarkRule{480, false}), inverted(image::DarkRule{480, true});
  for (image::RowSink* sink : {static_cast<image::RowSink*>(&window), static_cast<image::RowSink*>(&own),
                                  static_cast<image::RowSink*>(&inverted)}) {
    sink->Begin(w, h);
    for (int32_t y = 0; y < h; ++y) sink->Row(y, pixels.data() + y * w);
  }
  const uint64_t spare = ~uint64_t{0} << (w % 64);
  for (int32_t y = 0; y < h; ++y) {
    for (size_t i = 0; i < window.Mask().WordsPerRow(); ++i) {
      EXPECT_EQ(own.Mask().Row(y)[i], window.Mask().Row(y)[i]) << y << " " << i;
      const uint64_t all = i + 1 == window.Mask().WordsPerRow() ? ~spare : ~uint64_t{0};
      EXPECT_EQ(inverted.Mask().Row(y)[i], ~window.Mask().Row(y)[i] & all) << y << " " << i;
    }
  }
}

TEST(CliStats, CountsTheRecordsByKindAndTheUncoveredPixels) {
  // Row 0: a run, and a single pixel joined down-right. Row 1: a single pixel
  // joined down-right and up; (7, 1) under a single pixel, covered by nothing;
  // (9, 1) the end of the join from above. Row 2: (2, 2) the end of a join;
  // (5, 2) alone, elongated.
  TempDir dir;
  fs::path in = WriteArt(dir, "kinds.bmp", {"###.....#.", ".#.....#.#", "..#..#...."});
  Result r = RunCli({S(in), "--layout", "--pitch", "2", "--stats"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Records(ReadFile(dir / "kinds.pcb")),
            (std::vector<std::string>{"1000 1006 1004 1006 0 23", "1016 1006 1018 1004 0 23",
                                      "1002 1004 1004 1002 0 23", "1002 1004 1002 1006 0 23",
                                      "1010 1002 1011 1002 0 23"}));
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "Wrote 5 segments, board 0.5080 by 0.1524 mm, to " + S(dir / "kinds.pcb"),
                              "  segments: 5 (horizontal runs 1, elongated single pixels 1, vertical joins 1, "
                              "diagonal joins 2)",
                              "  dark pixels: 9, covered by no segment: 1",
                              "  board: 0.5080 by 0.1524 mm",
                              "  file: 517 bytes",
                          }));
  EXPECT_EQ(ReadFile(dir / "kinds.pcb").size(), 517u);

  // Component output, inverted, quiet: the figures still print, for the light
  // pixels: runs 3-7 | 2-6 | 0-1, 3-4, 6-9; (9, 0) joins down-left to (8, 1),
  // which joins down and up-left; (0, 1) joins down.
  r = RunCli({S(in), "--invert", "-q", "--stats", "-o", S(dir / "light.pcb")});
  ASSERT_EQ(r.code, 0) << r.err;
  const size_t bytes = ReadFile(dir / "light.pcb").size();
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "  segments: 9 (horizontal runs 5, elongated single pixels 0, vertical joins 2, "
                              "diagonal joins 2)",
                              "  light pixels (the motif): 21, covered by no segment: 0",
                              "  board: 0.2540 by 0.0762 mm",
                              "  file: " + std::to_string(bytes) + " bytes",
                          }));
  EXPECT_EQ(Records(ReadFile(dir / "light.pcb")).size(), 9u);
}
