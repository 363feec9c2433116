// The conversion to the ANSI code pages: the same bytes natively and in the
// Windows build (the system's own conversion), best fit included. Every unit
// of every code page is compared by scripts/test-extra-codepages.sh; these
// are the cases a user meets.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

// Each case gives the text in UTF-8 and the exact bytes wanted. A character the code page lacks
// becomes either a similar one, the best fit, or "?", and the table pins down which of the two for
// each code page.
TEST(CodePage, ConvertsAsWindowsDoesWithBestFit) {
  struct Case {
    int cp;
    const char* utf8;
    std::string bytes;
    const char* what;
  };
  // Some literals are split because a hex escape runs on over every hex digit after it: "\xF3"
  // "dz" is the byte F3 and then "dz", while "\xF3dz" would take the d into the escape. For the
  // same reason the d in the UTF-8 text is written as \x64.
  const Case cases[] = {
      {1252, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "L\xF3" "dz", "Łódź: Ł and ź best fit, ó kept"},
      {1250, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xA3\xF3" "d\x9F", "Łódź: all in Central European"},
      {1252, "\xE2\x82\xAC \xE2\x80\x98x\xE2\x80\x99", "\x80 \x91x\x92", "euro sign and quotes"},
      {1252, "\xCE\xB1\xCE\xB2", "a\xDF", "Greek alpha and beta: best fit to a and sharp s"},
      {1252, "\xD0\x96", "?", "Cyrillic Zhe: no best fit"},
      {1252, "\xEF\xBC\xA1", "A", "fullwidth A"},
      {1252, "\xC2\x81", "\x81", "a C1 control passes through, as Windows does"},
      {1250, "\xC3\x86\xC3\xB8", "Ao", "Danish letters in Central European"},
      {1251, "\xC3\xA9\xD0\x96", "e\xC6", "e acute best fit, Zhe kept"},
      {1253, "\xC3\xA9\xCE\xB1", "e\xE1", "Greek"},
      {1254, "\xC4\x9F\xC4\xB1", "\xF0\xFD", "Turkish g breve and dotless i"},
      {1255, "\xD7\x90\xEF\xAC\xAC", "\xE0?", "Hebrew alef; a presentation form iconv splits up"},
      {1256, "\xD8\xA7\xC3\xA9", "\xC7\xE9", "Arabic alef, e acute"},
      {1257, "\xC5\x81\xC3\xB1", "\xD9?", "Baltic"},
      {1258, "\xC3\xA0\xC3\x83\xE1\xBB\x87", "\xE0??", "Vietnamese: a precomposed letter is \"?\", not decomposed"},
      {874, "\xE0\xB9\x84\xC3\xA9", "\xE4?", "Thai"},
      {932, "\xE6\x97\xA5\xE6\x9C\xAC\xC3\xA9\xEF\xBD\xB6", "\x93\xFA\x96\x7B" "e\xB6", "Japanese, e acute, half-width ka"},
      {932, "\xE2\x88\x92\xC2\xA5\\", "?\\\\", "minus sign iconv maps and Windows does not; yen sign"},
      {936, "\xE4\xB8\xAD\xE6\x96\x87\xC3\xA9", "\xD6\xD0\xCE\xC4\xA8\xA6", "simplified Chinese"},
      {936, "\xEE\x80\x80", "\xAA\xA1", "a private-use character: user-defined area"},
      {949, "\xED\x95\x9C\xEA\xB5\xAD\xC3\xA9", "\xC7\xD1\xB1\xB9" "e", "Korean"},
      {950, "\xE4\xB8\xAD\xE6\x96\x87\xE2\x95\x90", "\xA4\xA4\xA4\xE5\xF9\xF9", "traditional Chinese, box drawing"},
      {1252, "\xF0\x9F\x98\x80", "??", "beyond U+FFFF: one \"?\" for each UTF-16 unit"},
      {950, "a\xF0\x9F\x98\x80z", "a??z", "the same in a double-byte code page"},
      {1252, "\xEF\xBF\xBD", "?", "the replacement character"},
      {1252, "plain ASCII", "plain ASCII", "ASCII unchanged"},
  };
  // The loop goes on after a mismatch, so one run shows every case that fails, each with its code
  // page and description.
  for (const Case& c : cases) EXPECT_EQ(platform::EncodeToCodePage(c.utf8, c.cp), c.bytes) << c.cp << ": " << c.what;
}

TEST(CodePage, Utf8PassesThrough) {
  EXPECT_EQ(platform::EncodeToCodePage("\xC5\x81\xF0\x9F\x98\x80", platform::kCodePageUtf8), "\xC5\x81\xF0\x9F\x98\x80");
}
