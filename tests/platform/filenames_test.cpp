// File name functions under both path rules, on every host.
#include "platform/filenames.h"

#include <gtest/gtest.h>

using platform::PathRules;
using platform::U;
using platform::Utf16ToUtf8;

TEST(FileNames, ChangeFileExtToPcb) {
  struct Case { const char* in; PathRules rules; const char* out; };
  const Case cases[] = {
      {"C:\\pics\\badge.bmp", PathRules::Windows, "C:\\pics\\badge.pcb"},
      {"C:\\pics\\badge", PathRules::Windows, "C:\\pics\\badge.pcb"},
      {"C:\\pics\\my.badge.bmp", PathRules::Windows, "C:\\pics\\my.badge.pcb"},
      {"C:\\old.files\\badge", PathRules::Windows, "C:\\old.files\\badge.pcb"},  // a point in a folder name
      {"C:badge.bmp", PathRules::Windows, "C:badge.pcb"},
      {"C:/old.files/badge", PathRules::Windows, "C:/old.files/badge.pcb"},
      {"/home/u/old.files/badge", PathRules::Posix, "/home/u/old.files/badge.pcb"},
      {"/home/u/dir\\x.y", PathRules::Posix, "/home/u/dir\\x.pcb"},
      {"", PathRules::Windows, ".pcb"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(platform::ChangeFileExt(U(c.in), u".pcb", c.rules)), c.out) << c.in;
  EXPECT_EQ(Utf16ToUtf8(platform::ChangeFileExt(u"C:\\a\\b.c.d", u"", PathRules::Windows)), "C:\\a\\b.c");
}

TEST(FileNames, NamePathAndExtension) {
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"C:\\out\\dot.pcb", PathRules::Windows)), "dot.pcb");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"D:dot.pcb", PathRules::Windows)), "dot.pcb");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"dot.pcb", PathRules::Windows)), "dot.pcb");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"C:\\out\\", PathRules::Windows)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"a:b/c\\d", PathRules::Posix)), "c\\d");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFilePath(u"C:\\out\\dot.pcb", PathRules::Windows)), "C:\\out\\");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFilePath(u"dot.pcb", PathRules::Posix)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"C:\\x.y\\z", PathRules::Windows)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"C:\\x\\z.BMP", PathRules::Windows)), ".BMP");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"/x/.hidden", PathRules::Posix)), ".hidden");
}

TEST(FileNames, InFolderAddsOneDelimiterOfTheRules) {
  struct Case { const char* folder; const char* name; PathRules rules; const char* out; };
  const Case cases[] = {
      {"out", "a.pcb", PathRules::Windows, "out\\a.pcb"},
      {"out\\", "a.pcb", PathRules::Windows, "out\\a.pcb"},
      {"out/", "a.pcb", PathRules::Windows, "out/a.pcb"},
      {"D:", "a.pcb", PathRules::Windows, "D:a.pcb"},  // the drive's current folder
      {"", "a.pcb", PathRules::Windows, "a.pcb"},
      {"out", "a.pcb", PathRules::Posix, "out/a.pcb"},
      {"out/", "a.pcb", PathRules::Posix, "out/a.pcb"},
      {"out\\", "a.pcb", PathRules::Posix, "out\\/a.pcb"},  // a backslash is part of the name
      {"/", "a.pcb", PathRules::Posix, "/a.pcb"},
      {"", "a.pcb", PathRules::Posix, "a.pcb"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf16ToUtf8(platform::InFolder(U(c.folder), U(c.name), c.rules)), c.out) << c.folder << " " << c.name;
}

TEST(FileNames, PathKeysAreEqualWhereTheFileSystemSeesOneFile) {
  struct Case { const char* a; const char* b; PathRules rules; bool same; };
  const Case cases[] = {
      {"C:\\Out\\Logo.PCB", "c:/out/logo.pcb", PathRules::Windows, true},
      {"out\\\xC3\x84.pcb", "OUT/\xC3\x84.pcb", PathRules::Windows, true},  // only ASCII letters fold
      {"out\\\xC3\x84.pcb", "out/\xC3\xA4.pcb", PathRules::Windows, false},
      {"out/a.pcb", "out/b.pcb", PathRules::Windows, false},
      {"out/Logo.pcb", "out/logo.pcb", PathRules::Posix, false},
      {"out\\a.pcb", "out/a.pcb", PathRules::Posix, false},
      {"out/a.pcb", "out/a.pcb", PathRules::Posix, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::PathKey(U(c.a), c.rules) == platform::PathKey(U(c.b), c.rules), c.same) << c.a << " " << c.b;
}

TEST(FileNames, FirstCharsCountsUtf16Units) {
  EXPECT_EQ(platform::FirstChars(u"abc", 32), u"abc");
  EXPECT_EQ(platform::FirstChars(u"abcdef", 3), u"abc");
  EXPECT_EQ(platform::FirstChars(u"", 3), u"");
}

TEST(Utf, RoundTripAndReplacement) {
  const std::string czech = "P\xC5\x99\x65\x76od \xF0\x9F\x98\x80";  // "Převod" and an emoji
  EXPECT_EQ(Utf16ToUtf8(U(czech)), czech);
  EXPECT_EQ(U(czech).size(), 9u);  // the emoji is a surrogate pair
  EXPECT_EQ(U("a\xC3"), u"a\uFFFD");            // cut short
  EXPECT_EQ(U("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate, byte by byte
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // a lone surrogate
}
