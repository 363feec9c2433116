// File names as the system holds them: bytes that are not UTF-8 (Linux),
// names that differ only in case (one file on Windows), letters beyond the
// code page in the component name, and "--" before names that begin with "-".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "platform/codepage.h"

using namespace clitest;

namespace {

#ifdef _WIN32
constexpr char kSep = '\\';
#else
constexpr char kSep = '/';
#endif

// A path of UTF-8 text (or, on Linux, of any bytes) as the file system takes it.
fs::path P(const std::string& bytes) {
#ifdef _WIN32
  return fs::path(platform::Utf8ToUtf16(bytes));
#else
  return fs::path(bytes);
#endif
}

// The names in a folder, sorted, as their bytes (UTF-8 on Windows).
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
#ifdef _WIN32
    names.push_back(platform::Utf16ToUtf8(e.path().filename().u16string()));
#else
    names.push_back(e.path().filename().string());
#endif
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A picture of `width` dark pixels in a row, so that each file's records tell
// which input it came from.
void WriteRow(const fs::path& p, int width) {
  WriteFile(p, testsupport::Bmp24(testsupport::PictureFromArt({std::string(static_cast<size_t>(width), '#')})));
}

std::string RowRecord(int width) { return "1000 1001 " + std::to_string(999 + width) + " 1001 0 23"; }

// Runs a test inside a fresh folder, so that names can be given as they stand.
class InTempFolder {
 public:
  InTempFolder() : old_(fs::current_path()) { fs::current_path(dir_.Path()); }
  ~InTempFolder() { fs::current_path(old_); }
  const fs::path& Path() const { return dir_.Path(); }

 private:
  TempDir dir_;
  fs::path old_;
};

}  // namespace

TEST(CliNames, DoubleDashEndsTheOptions) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<std::string> files;  // the folder afterwards, beside -dash.bmp
    const char* what;
  };
  const Case cases[] = {
      {{"--", "-dash.bmp"}, 0, {"-dash.pcb"}, "an input that begins with \"-\""},
      {{"--layout", "--", "-dash.bmp"}, 0, {"-dash.pcb"}, "options before it still count"},
      {{"-o", "out.pcb", "--", "-dash.bmp"}, 0, {"out.pcb"}, "an output given before it"},
      {{"--", "-dash.bmp", "-o", "out.pcb"}, 1, {"-dash.pcb"}, "\"-o\" after it is an input, not an option"},
      {{"--", "-dash.bmp", "--"}, 1, {"-dash.pcb"}, "a second \"--\" is an input too"},
      {{"--", "--help"}, 1, {}, "\"--help\" after it is a file, not the help"},
      {{"-o", "--", "-dash.bmp"}, 2, {}, "\"--\" as the value of -o names the output; then -dash.bmp is an option"},
      {{"--"}, 2, {}, "no input after it"},
      {{"-dash.bmp"}, 2, {}, "without it, a name that begins with \"-\" is an option"},
  };
  for (const Case& c : cases) {
    InTempFolder dir;
    WriteRow(dir.Path() / "-dash.bmp", 2);
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    std::vector<std::string> files = c.files;
    files.push_back("-dash.bmp");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Names(dir.Path()), files) << c.what;
    for (const std::string& f : c.files) EXPECT_EQ(Records(ReadFile(dir.Path() / f)), std::vector<std::string>{RowRecord(2)}) << c.what;
    if (c.code == 2) {
      EXPECT_NE(r.err.find("Usage: vesmark-convert"), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(r.out.find("Usage"), std::string::npos) << c.what;  // never the help
    }
  }
}

TEST(CliNames, ComponentNameBeyondTheCodePageGetsWindowsBestFit) {
  // The test runs with LC_ALL=C.UTF-8: code page 1252 on both builds.
  ASSERT_EQ(platform::AnsiCodePage(), 1252);
  InTempFolder dir;
  WriteRow(dir.Path() / "in.bmp", 1);
  Result r = RunCli({"in.bmp", "-o", "\xC5\x81\xC3\xB3\x64\xC5\xBA.pcb"});  // Łódź.pcb
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"in.bmp", "\xC5\x81\xC3\xB3\x64\xC5\xBA.pcb"}));
  const std::string file = ReadFile(P("\xC5\x81\xC3\xB3\x64\xC5\xBA.pcb"));
  EXPECT_NE(file.find("    (\"L\xF3" "dz\" 1000 1001 0 0 0 21)\r\n"), std::string::npos) << file;
}

TEST(CliNames, NamesThatDifferOnlyInCase) {
  struct Case {
    const char* first;
    const char* second;
    bool one_file_on_windows;
    const char* what;
  };
  const Case cases[] = {
      {"\xC3\x84x", "\xC3\xA4x", true, "A and a diaeresis"},
      {"ABC", "abc", true, "ASCII"},
      {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\xB9", true, "Greek sigma, iota"},
      {"\xD0\x96\xD0\xB0", "\xD0\xB6\xD0\x90", true, "Cyrillic, the case of both letters swapped"},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x82\xC3\x93\x44\xC5\xB9", true, "Polish"},
      {"stra\xC3\x9F" "e", "STRASSE", false, "sharp s is not SS to the file system"},
  };
  for (const Case& c : cases) {
    InTempFolder dir;
    fs::create_directories(dir.Path() / "a");
    fs::create_directories(dir.Path() / "b");
    fs::create_directories(dir.Path() / "o");
    WriteRow(dir.Path() / P("a") / P(std::string(c.first) + ".bmp"), 2);
    WriteRow(dir.Path() / P("b") / P(std::string(c.second) + ".bmp"), 3);
    const std::string in1 = std::string("a") + kSep + c.first + ".bmp", in2 = std::string("b") + kSep + c.second + ".bmp";
    const std::string out1 = std::string("o") + kSep + c.first + ".pcb", out2 = std::string("o") + kSep + c.second + ".pcb";
    Result r = RunCli({in1, in2, "-o", "o", "--layout"});
    const std::vector<std::string> err = Lines(r.err);
#ifdef _WIN32
    const bool one_file = c.one_file_on_windows;
#else
    const bool one_file = false;  // names are bytes: two names, two files
#endif
    if (one_file) {
      EXPECT_EQ(r.code, 1) << c.what;
      EXPECT_EQ(err, std::vector<std::string>{"vesmark-convert: " + in2 + ": \"" + out2 +
                                              "\" is also the target of an earlier input in this batch."})
          << c.what;
      EXPECT_EQ(Lines(r.out).back(), "2 files: 1 converted, 1 failed") << c.what;
      EXPECT_EQ(Names(dir.Path() / "o"), std::vector<std::string>{std::string(c.first) + ".pcb"}) << c.what;
      EXPECT_EQ(Records(ReadFile(dir.Path() / P(out1))), std::vector<std::string>{RowRecord(2)}) << c.what;
    } else {
      EXPECT_EQ(r.code, 0) << c.what << "\n" << r.err;
      EXPECT_EQ(Lines(r.out).back(), "2 files: 2 converted, 0 failed") << c.what;
      std::vector<std::string> names = {std::string(c.first) + ".pcb", std::string(c.second) + ".pcb"};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(Names(dir.Path() / "o"), names) << c.what;
      EXPECT_EQ(Records(ReadFile(dir.Path() / P(out1))), std::vector<std::string>{RowRecord(2)}) << c.what;
      EXPECT_EQ(Records(ReadFile(dir.Path() / P(out2))), std::vector<std::string>{RowRecord(3)}) << c.what;
    }
    // The inputs are never touched.
    EXPECT_EQ(Names(dir.Path() / "a"), std::vector<std::string>{std::string(c.first) + ".bmp"}) << c.what;
    EXPECT_EQ(Names(dir.Path() / "b"), std::vector<std::string>{std::string(c.second) + ".bmp"}) << c.what;
  }
}

#ifndef _WIN32
TEST(CliNames, BytesThatAreNotUtf8AreUsedAsGiven) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> inputs;  // made before the run, each a row of 1 pixel
    int code;
    std::vector<std::string> after;  // every name in the folder afterwards
    std::vector<std::pair<std::string, std::string>> names;  // file -> its component name, in code page 1252
    std::string message;             // in the output or the errors
    const char* what;
  };
  const Case cases[] = {
      {{"in.bmp", "-o", "caf\xE9.pcb"}, {"in.bmp"}, 0, {"caf\xE9.pcb", "in.bmp"}, {{"caf\xE9.pcb", "caf?"}},
       "to caf\\xE9.pcb", "an output named in Latin-1"},
      {{"pic\xFF.bmp"}, {"pic\xFF.bmp"}, 0, {"pic\xFF.bmp", "pic\xFF.pcb"}, {{"pic\xFF.pcb", "pic?"}},
       "to pic\\xFF.pcb", "an input whose name is not UTF-8, and its default output"},
      {{"pic\xFF.bmp", "-o", "x.pcb", "--preview", "p\xE9.svg"}, {"pic\xFF.bmp"}, 0,
       {"p\xE9.svg", "pic\xFF.bmp", "x.pcb"}, {{"x.pcb", "x"}}, "to x.pcb", "a preview"},
      {{"a\xE9.bmp", "a\xC3\xA9.bmp", "-o", "out"}, {"a\xE9.bmp", "a\xC3\xA9.bmp"}, 0,
       {"a\xC3\xA9.bmp", "a\xE9.bmp", "out"}, {{"out/a\xE9.pcb", "a?"}, {"out/a\xC3\xA9.pcb", "a\xE9"}},
       "2 files: 2 converted, 0 failed", "the byte E9 and the letter \xC3\xA9 are two names"},
      {{"missing\xE9.bmp"}, {}, 1, {}, {}, "Cannot open file \"missing\\xE9.bmp\". No such file or directory.",
       "a missing input"},
      {{"in.bmp", "-o", "no\xE9/x.pcb"}, {"in.bmp"}, 1, {"in.bmp"}, {},
       "Cannot create file \"no\\xE9/x.pcb\". No such file or directory.", "a missing folder"},
  };
  for (const Case& c : cases) {
    InTempFolder dir;
    for (const std::string& in : c.inputs) WriteRow(dir.Path() / in, 1);
    if (c.args.back() == "out") fs::create_directory(dir.Path() / "out");
    Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    std::vector<std::string> after = c.after;
    std::sort(after.begin(), after.end());
    EXPECT_EQ(Names(dir.Path()), after) << c.what;
    for (const auto& [file, name] : c.names) {
      const std::string pcb = ReadFile(dir.Path() / file);
      EXPECT_NE(pcb.find("    (\"" + name + "\" 1000 1001 0 0 0 21)\r\n"), std::string::npos) << c.what << "\n" << pcb;
    }
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << c.what << "\n" << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find("\xEF\xBF\xBD"), std::string::npos) << c.what;  // never U+FFFD
  }
  // The preview names its input as text, with the byte shown escaped.
  InTempFolder dir;
  WriteRow(dir.Path() / "pic\xFF.bmp", 1);
  ASSERT_EQ(RunCli({"pic\xFF.bmp", "--preview", "p.svg", "--quiet"}).code, 0);
  const std::string svg = ReadFile(dir.Path() / "p.svg");
  EXPECT_NE(svg.find("pic\\xFF.bmp"), std::string::npos) << svg;
  EXPECT_EQ(platform::NameFromBytes(svg), platform::Utf8ToUtf16(svg)) << "the SVG is valid UTF-8";
}
#endif

// A name is shown with its control characters escaped, wherever a message
// holds it: the terminal sees no cursor movement, no clearing and no title.
TEST(CliNames, ControlCharactersInNamesAreShownEscaped) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> inputs;  // made before the run
    int code;
    std::string shown;  // in the output or the errors
    const char* what;
  };
  const Case cases[] = {
#ifndef _WIN32  // names on Windows hold no C0 characters
      {{"t\x1B]0;owned\x07.bmp"}, {"t\x1B]0;owned\x07.bmp"}, 0, "to t\\x1B]0;owned\\x07.pcb\n",
       "a title sequence in the success line"},
      {{"x\x1B[2J.bmp"}, {}, 1, "Cannot open file \"x\\x1B[2J.bmp\".", "clearing the screen, in an error"},
      {{"in.bmp", "a\rb.bmp"}, {"in.bmp"}, 1, "vesmark-convert: a\\x0Db.bmp: Cannot open file \"a\\x0Db.bmp\".",
       "a carriage return, in a batch's prefix and its message"},
      {{"in.bmp", "-o", "a\nb.pcb"}, {"in.bmp"}, 0, "to a\\x0Ab.pcb\n", "a line end"},
      {{"in.bmp", "-o", "no\t/x.pcb"}, {"in.bmp"}, 1, "Cannot create file \"no\\x09/x.pcb\".", "a tab"},
#endif
      {{"c1\xC2\x9B" "31m.bmp"}, {"c1\xC2\x9B" "31m.bmp"}, 0, "to c1\\x9B31m.pcb\n", "a C1 control (CSI)"},
      {{"del\x7F.bmp"}, {}, 1, "Cannot open file \"del\\x7F.bmp\".", "DEL"},
      {{"in.bmp", "--pitch", "\x1B[2J"}, {"in.bmp"}, 2, "not \"\\x1B[2J\"", "a bad value of an option"},
      {{"in.bmp", "--\x1B[2J"}, {"in.bmp"}, 2, "--\\x1B[2J", "an unknown option"},
  };
  for (const Case& c : cases) {
    InTempFolder dir;
    for (const std::string& in : c.inputs) WriteRow(dir.Path() / P(in), 1);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    const std::string text = r.out + r.err;
    EXPECT_NE(text.find(c.shown), std::string::npos) << c.what << "\n" << text;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0;
      EXPECT_TRUE((b >= 0x20 && b != 0x7F && !c1) || b == '\n') << c.what << ": a control character at " << i;
    }
  }
}
