// The lines of the output file: header, component or layout, closing lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/pcbfile.h"
#include "generated/version.h"
#include "platform/errors.h"
#include "support/art.h"

using conversion::BuildPcbLines;
using conversion::ComponentName;
using conversion::ConversionSettings;
using conversion::DarkMask;
using platform::PathRules;
using platform::U;
using testsupport::MaskFromArt;

namespace {
// Ten lines, each ended by CR LF, with the version macro spliced in by literal concatenation. The
// fixed sizes and the offset in the tests below count the version's characters, so a version of
// another length changes them all.
const std::string kHeader =
    "Quorvix PCB file - Bitmap to Quorvix PCB File Conversion Utility, version " VESMARK_VERSION "\r\n"
    "\r\n"
    "Setup ((4 40 98 2000)\r\n"
    "  (50 5491 6800 6291 3300 0 0 7500 11500 9 14 9 14 21 100 63 2 1 1 60 50 50 2)\r\n"
    "  ((50 0 1 1 100 1 1 0 1 1)\r\n"
    "    (10 30 32 30 10 32 40 0 0 2 20)\r\n"
    "    (10 10 15 10 10 15 50 0 0 0 20)\r\n"
    "  )\r\n"
    ")\r\n"
    "Dimensions (0)\r\n";

// Builds into a fresh list on each call, under Windows path rules, and returns the whole file as
// one string of bytes in code page 1252, so tests compare exact output. `lines` is optional and
// receives the count of lines.
std::string Build(const DarkMask& mask, const ConversionSettings& s, const char* path, size_t* lines = nullptr) {
  platform::StringList list;
  BuildPcbLines(mask, s, U(path), list, PathRules::Windows);
  if (lines) *lines = list.Count();
  return list.Bytes(1252);
}
}  // namespace

// The 14 lines are the header's ten and the four of an empty layout, whose line list is written
// even with nothing in it. In bytes that is 314 + 33 = 347.
TEST(PcbFile, LayoutWithoutDarkPixelsIs14LinesAnd347Bytes) {
  ConversionSettings s;
  s.ConvertToComponent = false;
  size_t lines = 0;
  std::string bytes = Build(MaskFromArt({"...", "..."}), s, "C:\\out\\x.pcb", &lines);
  EXPECT_EQ(lines, 14u);
  EXPECT_EQ(bytes.size(), 347u);
  EXPECT_EQ(bytes, kHeader + "Layout (\r\n    Lines (\r\n    )\r\n)\r\n");
  // The text before the version is 74 characters long, so the first CR LF stands at offset 80 only
  // while the version has six.
  EXPECT_EQ(bytes.substr(80, 4), "\r\n\r\n");  // header line, CR LF, then the empty line 2
}

// A single pixel starts and ends at the same X, so its segment is made one unit longer: 1000 to
// 1001. Its Y is 1002, one pitch of 2 above 1000.
TEST(PcbFile, OneDarkPixelAsLayoutAndAsComponent) {
  ConversionSettings s;
  s.Scale = 2;
  s.FileFormatIndex = 1;
  s.ConvertToComponent = false;
  DarkMask dot = MaskFromArt({"#"});
  size_t lines = 0;
  std::string layout = Build(dot, s, "C:\\out\\dot.pcb", &lines);
  // One segment adds one line to the empty layout's 14, and its 34 bytes bring 347 to 381.
  EXPECT_EQ(lines, 15u);
  EXPECT_EQ(layout.size(), 381u);
  EXPECT_EQ(layout, kHeader + "Layout (\r\n    Lines (\r\n      (1000 1002 1001 1002 0 23)\r\n    )\r\n)\r\n");

  s.ConvertToComponent = true;
  std::string component = Build(dot, s, "C:\\out\\dot.pcb", &lines);
  EXPECT_EQ(lines, 20u);
  EXPECT_EQ(component.size(), 494u);
  // The component carries this same record three times, placed at the reference point, which for a
  // single pixel is the pixel itself.
  const std::string name = "    (\"dot\" 1000 1002 0 0 0 21)\r\n";
  EXPECT_EQ(component, kHeader + "Components (\r\n  (0 0\r\n" + name + name + name +
                           "    Lines (\r\n      (1000 1002 1001 1002 0 23)\r\n    )\r\n  )\r\n)\r\n");
}

// The index changes only the last number of each record: 13 and 15 for index 0, 21 and 23
// otherwise. Two pixels at pitch 2 run from 1000 to 1002 and need no lengthening. The name record
// is found only because the settings convert to a component by default.
TEST(PcbFile, FileFormatChoosesTheLayers) {
  struct Case { int index; const char* name_record; const char* segment; };
  const Case cases[] = {
      {0, "    (\"a\" 1002 1002 0 0 0 13)\r\n", "      (1000 1002 1002 1002 0 15)\r\n"},
      {1, "    (\"a\" 1002 1002 0 0 0 21)\r\n", "      (1000 1002 1002 1002 0 23)\r\n"},
      {2, "    (\"a\" 1002 1002 0 0 0 21)\r\n", "      (1000 1002 1002 1002 0 23)\r\n"},  // any other index: 4.40
  };
  for (const Case& c : cases) {
    ConversionSettings s;
    s.Scale = 2;
    s.FileFormatIndex = c.index;
    const std::string bytes = Build(MaskFromArt({"##"}), s, "a.pcb");
    EXPECT_NE(bytes.find(c.name_record), std::string::npos) << c.index;
    EXPECT_NE(bytes.find(c.segment), std::string::npos) << c.index;
  }
}

// The masks are blank, so the point follows from size and pitch alone. X is 1000 + (w / 2) * pitch
// and Y is 1000 + (h - h / 2) * pitch, with whole-number division: 5 x 3 at pitch 2 gives 1000 + 2
// * 2 and 1000 + (3 - 1) * 2, both 1004.
TEST(PcbFile, ReferencePointIsTheBoardPositionOfTheMiddlePixel) {
  struct Case { int w, h, pitch, x, y; };
  const Case cases[] = {{5, 3, 2, 1004, 1004}, {4, 4, 1, 1002, 1002}, {2, 2, 10, 1010, 1010}, {1, 1, 2, 1000, 1002}};
  for (const Case& c : cases) {
    ConversionSettings s;
    s.Scale = c.pitch;
    std::string bytes = Build(DarkMask(c.w, c.h), s, "C:\\p\\n.pcb");
    std::string record = "    (\"n\" " + std::to_string(c.x) + " " + std::to_string(c.y) + " 0 0 0 21)\r\n";
    EXPECT_NE(bytes.find(record), std::string::npos) << c.w << "x" << c.h << " at " << c.pitch;
  }
}

TEST(PcbFile, DefaultOutputPathIsThePicturesWithTheExtensionPcb) {
  struct Case { const char* picture; const char* output; };
  const Case cases[] = {
      {"C:\\pics\\badge.bmp", "C:\\pics\\badge.pcb"},
      {"C:\\pics\\badge", "C:\\pics\\badge.pcb"},
      {"C:\\pics\\my.badge.bmp", "C:\\pics\\my.badge.pcb"},
      {"C:\\old.files\\badge", "C:\\old.files\\badge.pcb"},  // a point in a folder name does not count
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::Utf16ToUtf8(conversion::DefaultOutputPath(U(c.picture), PathRules::Windows)), c.output);
}

// The rules are passed per case, so both kinds of path are tested on any platform.
TEST(PcbFile, ComponentNameFromTheOutputPath) {
  struct Case { const char* path; PathRules rules; const char* name; const char* what; };
  const Case cases[] = {
      {"C:\\out\\my.badge.pcb", PathRules::Windows, "my.badge", "only the last extension goes"},
      {"C:\\out\\badge", PathRules::Windows, "badge", "no point: taken whole"},
      {"C:\\out\\.pcb", PathRules::Windows, "", "begins with its only point: empty"},
      {"C:\\old.files\\badge", PathRules::Windows, "badge", "a point in a folder does not count"},
      {"D:name.pcb", PathRules::Windows, "name", "a drive without a folder"},
      {"C:/out/slash.pcb", PathRules::Windows, "slash", "forward slashes on Windows"},
      {"/home/u/a\\b.pcb", PathRules::Posix, "a\\b", "a backslash is a file name character elsewhere"},
      {"/tmp/1234567890123456789012345678901234567890.pcb", PathRules::Posix, "12345678901234567890123456789012",
       "40 characters cut to 32"},
      {"/tmp/say \"hi\"\t.pcb", PathRules::Posix, "say _hi__", "quotes and control characters would break the record"},
  };
  // Each unfit character becomes one underscore, so the closing quote and the tab after it give
  // two.
  for (const Case& c : cases) EXPECT_EQ(platform::Utf16ToUtf8(ComponentName(U(c.path), c.rules)), c.name) << c.what;
}

// Default settings mean pitch 1, hence Y 1001, and the layer number 21.
TEST(PcbFile, EmptyNameIsWrittenAsTwoQuotes) {
  std::string bytes = Build(DarkMask(1, 1), ConversionSettings{}, "C:\\out\\.pcb");
  EXPECT_NE(bytes.find("    (\"\" 1000 1001 0 0 0 21)\r\n"), std::string::npos);
}

// The two widths lie either side of the largest 32-bit signed value, 2147483647. Neither mask has
// a dark pixel, so the refusal goes by the width and not by the segments that would be written.
TEST(PcbFile, CoordinatesThatWouldOverflowAreRefusedBeforeAnyLine) {
  ConversionSettings s;
  s.Scale = 10;
  platform::StringList list;
  // The last column's X, elongated by one unit, is (width - 1) x pitch + 1001.
  DarkMask too_wide(214748266, 1);  // 2147483651 at pitch 10
  EXPECT_THROW(BuildPcbLines(too_wide, s, u"w.pcb", list), platform::EConversionError);
  // An empty list after the throw shows that the range is checked first, leaving the caller no
  // half-built file.
  EXPECT_EQ(list.Count(), 0u);
  DarkMask widest(214748265, 1);  // 2147483641
  EXPECT_NO_THROW(BuildPcbLines(widest, s, u"w.pcb", list));

}
