// vesmark-convert: options, exit codes, messages and the bytes it writes.
#include "cli/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "generated/version.h"
#include "support/examples.h"

using namespace clitest;

// A fixture with no state of its own: it only carries the parameter, so each HatchCase runs and
// fails as a separate test.
class CliHatching : public ::testing::TestWithParam<testsupport::HatchCase> {};

// Draws the case's art as a bitmap, turns its fields into command-line options and compares the
// records read back from the file. Without -o the output lands beside the input, as art.pcb.
TEST_P(CliHatching, WritesTheRecordsOfTheExample) {
  const testsupport::HatchCase& c = GetParam();
  TempDir dir;
  fs::path in = WriteArt(dir, "art.bmp", c.art);
  std::vector<std::string> args = {S(in), "--layout", "--pitch", std::to_string(c.pitch), "--quiet"};
  // Vertical segments are on unless refused, so only the cases without them add an option.
  if (!c.vertical) args.push_back("--no-vertical-segments");
  args.push_back("--elongate");
  // `all` is looked at first, so a case with both flags set runs with "all".
  args.push_back(c.all ? "all" : c.where_necessary ? "necessary" : "none");
  // Only cases on layer 15 ask for format 4.30; the others run with the default format.
  if (c.layer == 15) args.insert(args.end(), {"--format", "4.30"});
  Result r = RunCli(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // Records returns "no lines section" when the section is missing, so a case that expects no
  // records can't pass on such a file.
  EXPECT_EQ(Records(ReadFile(dir / "art.pcb")), c.records) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Examples, CliHatching, ::testing::ValuesIn(testsupport::FileHatchCases()));

TEST(Cli, ComponentFileOfOneDotIs494BytesWithTheSuccessLine) {
  TempDir dir;
  fs::path in = WriteArt(dir, "pic.bmp", {"#"});
  Result r = RunCli({S(in), "-o", S(dir / "dot.pcb"), "--pitch", "2"});
  ASSERT_EQ(r.code, 0) << r.err;
  // One pixel at pitch 2 measures 2 x 0.0254 = 0.0508 mm each way.
  EXPECT_EQ(r.out, "Wrote 1 segment, board 0.0508 by 0.0508 mm, to " + S(dir / "dot.pcb") + "\n");
  std::string file = ReadFile(dir / "dot.pcb");
  EXPECT_EQ(file.size(), 494u);
  // The name in the record is the output file's, "dot", not the input's, "pic".
  EXPECT_NE(file.find("    (\"dot\" 1000 1002 0 0 0 21)\r\n    (\"dot\""), std::string::npos);

  r = RunCli({S(in), "--layout", "--pitch=2", "--format=4.40"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir / "pic.pcb").size(), 381u) << "the default output is the input with .pcb";
  // A picture without a dark pixel still gives a file. At the default pitch of 1, three columns by
  // two rows make 0.0762 by 0.0508 mm.
  r = RunCli({S(WriteArt(dir, "white.bmp", {"...", "..."})), "--layout"});
  EXPECT_EQ(r.out, "Wrote 0 segments, board 0.0762 by 0.0508 mm, to " + S(dir / "white.pcb") + "\n");
  EXPECT_EQ(ReadFile(dir / "white.pcb").size(), 347u);
}

TEST(Cli, DefaultsAreTheWindowsStartSettings) {
  TempDir dir;
  fs::path in = WriteArt(dir, "m.bmp", {".#.", ".#.", "###"});
  ASSERT_EQ(RunCli({S(in), "-q"}).code, 0);
  ASSERT_EQ(RunCli({S(in), "-q", "-o", S(dir / "explicit.pcb"), "--pitch", "1", "--format", "4.40",
                    "--elongate", "necessary"}).code, 0);
  std::string defaults = ReadFile(dir / "m.pcb");
  std::string explicit_ = ReadFile(dir / "explicit.pcb");
  // Only the component name differs: it comes from the output file's name.
  size_t at = 0;
  while ((at = explicit_.find("\"explicit\"", at)) != std::string::npos) explicit_.replace(at, 10, "\"m\"");
  // With the name made equal, the files must agree byte for byte, so a changed default shows up
  // here wherever it alters the output.
  EXPECT_EQ(defaults, explicit_);
  EXPECT_NE(defaults.find("Components ("), std::string::npos);
}

// No a.bmp is created: a missing input would exit with 1, so the 2 shows that the arguments are
// refused before the input matters.
TEST(Cli, UsageErrorsExitWith2AndTouchNothing) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a.bmp", "--pitch", "0"},
      {"a.bmp", "--pitch", "11"},
      {"a.bmp", "--pitch", "2.5"},
      {"a.bmp", "--pitch"},
      {"a.bmp", "--format", "4.50"},
      {"a.bmp", "--elongate", "some"},
      {"a.bmp", "--layout=yes"},
      {"a.bmp", "--frobnicate"},
      {"a.bmp", "-o", "x.pcb", "-o", "y.pcb"},
  };
  for (const auto& args : cases) {
    Result r = RunCli(args);
    // The first case has no arguments, and back() on an empty vector is undefined.
    EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args.back());
    EXPECT_NE(r.err.find("Usage: vesmark-convert INPUT.bmp"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
  // Compares just the first 51 characters, which end inside a word, so the range named after them
  // is not pinned.
  EXPECT_EQ(RunCli({"a.bmp", "--pitch", "0"}).err.substr(0, 51), "vesmark-convert: --pitch must be a whole number fro");
}

TEST(Cli, HelpAndVersion) {
  Result help = RunCli({"--help"});
  EXPECT_EQ(help.code, 0);
  // Looks for each name anywhere in the help text; an option not listed here goes unchecked.
  for (const char* option : {"--output", "--pitch", "--format", "--layout", "--no-vertical-segments", "--elongate",
                             "--quiet", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  Result version = RunCli({"--version"});
  EXPECT_EQ(version.code, 0);
  // The literals are joined at compile time, so VESMARK_VERSION has to be a string literal.
  EXPECT_EQ(version.out, "vesmark-convert " VESMARK_VERSION "\n");
}

#ifdef _WIN32
// The messages expected below list the kinds the program converts, and on Windows SVG is not among
// them.
const std::string kKindsRead = "BMP, PNG, JPEG and GIF";
#else
const std::string kKindsRead = "BMP, PNG, JPEG, GIF and SVG";
#endif

TEST(Cli, FailuresExitWith1WithOneLineAndKeepTheOldOutput) {
  TempDir dir;
  WriteFile(dir / "out.pcb", "precious\r\n");
  WriteFile(dir / "broken.bmp", "BM this is not a bitmap");
  // The length 8 is needed because the literal starts with a zero byte, where a plain C string
  // would end.
  WriteFile(dir / "icon.ico", std::string("\0\0\1\0\1\0\x20\x20", 8) + std::string(30, '\0'));
  WriteFile(dir / "picture.png", "\x89PNG\r\n");
  WriteFile(dir / "picture.xyz", "neither a picture nor a name of one");
  // `message` is the beginning of the expected error; where it ends in a newline it is the whole
  // of it.
  struct Case { std::string input; std::string message; };
  const Case cases[] = {
      {S(dir / "broken.bmp"), "vesmark-convert: Bitmap image is not valid"},
      {S(dir / "missing.bmp"), "vesmark-convert: Cannot open file \"" + S(dir / "missing.bmp") + "\". "},
      {S(dir / "picture.png"), "vesmark-convert: PNG image is not valid (not a PNG file)\n"},
      {S(dir / "picture.xyz"), "vesmark-convert: The file \"" + S(dir / "picture.xyz") +
                                   "\" is not a picture this program converts; it converts " + kKindsRead + " files.\n"},
      {S(dir / "icon.ico"), "vesmark-convert: The file \"" + S(dir / "icon.ico") +
                                "\" is an icon, not a picture this program converts; it converts " + kKindsRead +
                                " files.\n"},
  };
  for (const Case& c : cases) {
    Result r = RunCli({c.input, "-o", S(dir / "out.pcb")});
    EXPECT_EQ(r.code, 1) << c.input;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    // The first newline must be the last character. An empty text would pass too, as both sides
    // would be npos, but the check of the beginning rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(dir / "out.pcb"), "precious\r\n");
  }
  // The input is good here, so the failure comes from the output's folder, which is not created
  // for a named file.
  fs::path good = WriteArt(dir, "good.bmp", {"##"});
  Result r = RunCli({S(good), "-o", S(dir / "no-folder" / "x.pcb")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("vesmark-convert: Cannot create file \"" + S(dir / "no-folder" / "x.pcb") + "\". ", 0), 0u)
      << r.err;
}
