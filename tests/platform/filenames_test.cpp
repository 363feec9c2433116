// File name functions under both path rules, on every host.
#include "platform/filenames.h"

#include <gtest/gtest.h>

using platform::PathRules;
using platform::U;
using platform::Utf16ToUtf8;

// The extension starts at the last point of the last path component; without one the new extension
// is appended, even to an empty name. Windows rules end a folder part at a backslash, a slash or a
// colon, Posix rules only at a slash, so in "dir\\x.y" the backslash is part of the name.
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
  // An empty new extension removes the old one with its point, and only the last: "b.c.d" becomes
  // "b.c".
  EXPECT_EQ(Utf16ToUtf8(platform::ChangeFileExt(u"C:\\a\\b.c.d", u"", PathRules::Windows)), "C:\\a\\b.c");
}

TEST(FileNames, NamePathAndExtension) {
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"C:\\out\\dot.pcb", PathRules::Windows)), "dot.pcb");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"D:dot.pcb", PathRules::Windows)), "dot.pcb");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"dot.pcb", PathRules::Windows)), "dot.pcb");
  // A path that ends in a delimiter has an empty file name.
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"C:\\out\\", PathRules::Windows)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileName(u"a:b/c\\d", PathRules::Posix)), "c\\d");
  // The path keeps its last delimiter, so path and name put together give the whole again.
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFilePath(u"C:\\out\\dot.pcb", PathRules::Windows)), "C:\\out\\");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFilePath(u"dot.pcb", PathRules::Posix)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"C:\\x.y\\z", PathRules::Windows)), "");
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"C:\\x\\z.BMP", PathRules::Windows)), ".BMP");
  // A point at the start of the name counts too, so the whole of ".hidden" is the extension.
  EXPECT_EQ(Utf16ToUtf8(platform::ExtractFileExt(u"/x/.hidden", PathRules::Posix)), ".hidden");
}

TEST(FileNames, InFolderAddsOneDelimiterOfTheRules) {
  struct Case { const char* folder; const char* name; PathRules rules; const char* out; };
  // A delimiter is added only where the folder is not empty and does not already end in one. One
  // that is there stays as typed: "out/" keeps its slash under Windows rules.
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

// Keys are compared only with each other, never with a fixed text, so their form may change as
// long as the same pairs stay equal.
TEST(FileNames, PathKeysAreEqualWhereTheFileSystemSeesOneFile) {
  struct Case { const char* a; const char* b; PathRules rules; bool same; };
  const Case cases[] = {
      {"C:\\Out\\Logo.PCB", "c:/out/logo.pcb", PathRules::Windows, true},
      {"out\\\xC3\x84.pcb", "OUT/\xC3\x84.pcb", PathRules::Windows, true},
      {"out\\\xC3\x84.pcb", "out/\xC3\xA4.pcb", PathRules::Windows, true},  // every letter folds, not only ASCII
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
  // Seven units for "Převod" and the blank, two for the emoji.
  EXPECT_EQ(U(czech).size(), 9u);  // the emoji is a surrogate pair
  EXPECT_EQ(U("a\xC3"), u"a\uFFFD");            // cut short
  EXPECT_EQ(U("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate, byte by byte
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");  // a lone surrogate
}

// A byte that is not part of valid UTF-8 becomes the lone surrogate 0xDC00 plus the byte: E9
// becomes DCE9. NameToBytes turns it back, so such a name still finds its file, while Utf16ToUtf8
// shows it as \xE9 in readable text.
TEST(Utf, NamesThatAreNotUtf8KeepTheirBytes) {
  struct Case {
    std::string bytes;
    std::u16string units;
    const char* shown;  // in messages
  };
  const Case cases[] = {
      {"caf\xE9.pcb", u"caf\xDCE9.pcb", "caf\\xE9.pcb"},                     // Latin-1
      {"pic\xFF.bmp", u"pic\xDCFF.bmp", "pic\\xFF.bmp"},
      {"caf\xC3\xA9", u"caf\u00E9", "caf\xC3\xA9"},                            // valid UTF-8 is text
      {"\xC3", u"\xDCC3", "\\xC3"},                                            // cut short at the end
      {"\xC3(", u"\xDCC3(", "\\xC3("},                                         // lead byte without continuation
      {"\x80\xBF", u"\xDC80\xDCBF", "\\x80\\xBF"},                             // stray continuation bytes
      {"\xC0\xAF", u"\xDCC0\xDCAF", "\\xC0\\xAF"},                             // overlong "/"
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", "\\xED\\xA0\\x80"},              // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80\xE9", u"\U0001F600\xDCE9", "\xF0\x9F\x98\x80\\xE9"},  // a pair, then a byte
      {"\xE2\x82", u"\xDCE2\xDC82", "\\xE2\\x82"},                             // two bytes of three
  };
  for (const Case& c : cases) {
    const std::u16string units = platform::NameFromBytes(c.bytes);
    EXPECT_EQ(units, c.units) << c.shown;
    EXPECT_EQ(platform::NameToBytes(units), c.bytes) << c.shown;
    EXPECT_EQ(Utf16ToUtf8(units), c.shown);
  }
  // Every byte value after every other one comes back as it was.
  std::string all;
  // The slash after each pair is ASCII and ends any sequence the pair has begun, so one pair
  // cannot join with the next.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) all += {static_cast<char>(a), static_cast<char>(b), '/'};
  EXPECT_EQ(platform::NameToBytes(platform::NameFromBytes(all)), all);
  // No name from the system holds another lone surrogate; one goes out as U+FFFD.
  EXPECT_EQ(platform::NameToBytes(u"a\xD800z\xDC41"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
  // DC41 would stand for the byte 41, but that is ASCII and valid by itself, so no name from bytes
  // yields it. Only DC80 to DCFF stand for bytes; other lone surrogates are replaced.
  EXPECT_EQ(Utf16ToUtf8(u"a\xD800z\xDC41"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
}

TEST(Utf, LoneSurrogates) {
  // Units 1 and 2 are the emoji's pair, unit 3 is a high surrogate followed by a letter, and unit
  // 5 stands for the byte E9 and counts as lone too. The literal is split because b is a hex digit
  // and would run into the escape.
  const std::u16string s = u"a\U0001F600\xD800" u"b\xDCE9";
  const bool lone[] = {false, false, false, true, false, true};
  ASSERT_EQ(s.size(), std::size(lone));
  for (size_t i = 0; i < s.size(); ++i) EXPECT_EQ(platform::IsLoneSurrogate(s, i), lone[i]) << i;
}
