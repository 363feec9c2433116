// The string list and the ANSI code page.
#include "platform/stringlist.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

using platform::StringList;
using platform::U;

// Lines enter a list as ASCII, as UTF-16 or by writing straight into its buffer, and come out as
// UTF-16 again or as the bytes of a code page. Each line carries its own CR LF, the last and an
// empty one included, so an empty list gives no bytes in 1252. The other tests cover conversion by
// itself and the choice of code page from a locale name.
TEST(StringList, EveryLineEndsWithCrLf) {
  StringList list;
  list.AddAscii("first");
  list.Add(u"");
  list.Add(u"last");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Bytes(1252), "first\r\n\r\nlast\r\n");
  EXPECT_EQ(list.Lines(), (std::vector<std::u16string>{u"first", u"", u"last"}));
  EXPECT_EQ(StringList().Bytes(1252), "");
}

TEST(StringList, LinesWrittenInPlaceAndAcrossChunks) {
  StringList list;
  const std::string long_line(3 << 20, 'x');  // longer than a chunk
  for (int i = 0; i < 100000; ++i) {
    // The longest number here has five digits, well within the 16 asked for; EndLine takes the
    // position just past the last character written.
    char* p = list.BeginLine(16);
    std::string n = std::to_string(i);
    for (char c : n) *p++ = c;
    list.EndLine(p);
    // Lands at index 50001, right after "50000", and moves later numbers up by one: "99999" ends
    // at index 100000.
    if (i == 50000) list.AddAscii(long_line);
  }
  ASSERT_EQ(list.Count(), 100001u);
  std::vector<std::u16string> lines = list.Lines();
  EXPECT_EQ(lines[0], u"0");
  EXPECT_EQ(lines[50001].size(), long_line.size());
  EXPECT_EQ(lines[100000], u"99999");
  EXPECT_EQ(list.Bytes(1252).size(), list.ByteCount());
}

TEST(StringList, UnicodeLinesConvertToTheCodePage) {
  StringList list;
  // The e is written \x65 because a plain e after \x99 would be read as another hex digit.
  list.Add(U("\"P\xC5\x99\x65vod \xE6\x97\xA5\""));  // "Převod 日"
  EXPECT_EQ(list.Bytes(1250), "\"P\xF8" "evod ?\"\r\n");  // no 日 in Central European
  EXPECT_EQ(list.Bytes(65001), "\xEF\xBB\xBF\"P\xC5\x99\x65vod \xE6\x97\xA5\"\r\n");  // UTF-8 gets its mark
  StringList ascii;
  ascii.AddAscii("x");
  EXPECT_EQ(ascii.Bytes(65001), "\xEF\xBB\xBFx\r\n");
  EXPECT_EQ(ascii.Bytes(932), "x\r\n");
}

TEST(CodePage, LocaleLanguageDecides) {
  struct Case { const char* locale; int cp; };
  const Case cases[] = {
      {"cs_CZ.UTF-8", 1250}, {"pl_PL", 1250}, {"hu_HU.UTF-8", 1250}, {"sk_SK", 1250},
      {"ru_RU.UTF-8", 1251}, {"uk_UA", 1251}, {"bg_BG", 1251}, {"el_GR.UTF-8", 1253},
      {"tr_TR", 1254}, {"he_IL", 1255}, {"ar_EG", 1256}, {"et_EE", 1257}, {"lv_LV", 1257},
      {"lt_LT", 1257}, {"vi_VN", 1258}, {"th_TH", 874}, {"ja_JP.UTF-8", 932}, {"zh_CN.UTF-8", 936},
      {"ko_KR", 949}, {"zh_TW.UTF-8", 950}, {"de_DE.UTF-8", 1252}, {"en_US", 1252}, {"C", 1252},
      {"POSIX", 1252}, {"C.UTF-8", 1252}, {"", 1252}, {"cs", 1250}, {"sr_RS@latin", 1250},
  };
  // Language alone is enough ("cs"), but Chinese needs the region: zh_CN gives 936, zh_TW 950.
  for (const Case& c : cases) EXPECT_EQ(platform::CodePageForLocale(c.locale), c.cp) << c.locale;
}

TEST(CodePage, ConversionPerCodePage) {
  // "ř" in 1250, "ж" in 1251, "€" in 1252, "日" in 932; each code page lacks the others.
  EXPECT_EQ(platform::EncodeToCodePage("\xC5\x99", 1250), "\xF8");
  EXPECT_EQ(platform::EncodeToCodePage("\xD0\xB6", 1251), "\xE6");
  EXPECT_EQ(platform::EncodeToCodePage("\xE2\x82\xAC", 1252), "\x80");
  EXPECT_EQ(platform::EncodeToCodePage("\xE6\x97\xA5", 932), "\x93\xFA");
  // One question mark stands for the whole character, not for each of its two UTF-8 bytes.
  EXPECT_EQ(platform::EncodeToCodePage("\xD0\xB6", 1250), "?");
  EXPECT_EQ(platform::EncodeToCodePage("\xE6\x97\xA5", 1252), "?");
  EXPECT_EQ(platform::EncodeToCodePage("plain", 874), "plain");
}
