// Upper case as Windows' file systems compare names: the table built into the
// program, and on Windows the system's own, which must agree on every unit.
#include "platform/uppercase.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

using platform::UpperCaseOfUnit;

// Upper case is taken one UTF-16 unit at a time, so a name keeps its length and the result depends
// on no language. A unit with no single-unit upper case stays as it is. Chosen units and short
// names are checked first; on Windows every unit is then compared with the system's mapping and
// its ordinal comparison, and one long name with the unit-by-unit result.
TEST(UpperCase, SimpleMappingsOfTheBmp) {
  struct Case {
    char16_t in, out;
    const char* what;
  };
  const Case cases[] = {
      {u'a', u'A', "ASCII"},
      {u'Z', u'Z', "already upper case"},
      {u'1', u'1', "no case"},
      {u'\u00E4', u'\u00C4', "a diaeresis"},
      {u'\u00FF', u'\u0178', "y diaeresis, upper case outside Latin-1"},
      {u'\u00DF', u'\u00DF', "sharp s: its upper case is two letters, so it stays"},
      {u'\u0131', u'\u0131', "dotless i stays: file names are not Turkish"},
      {u'i', u'I', "i is I whatever the language"},
      {u'\u0142', u'\u0141', "l stroke"},
      {u'\u017A', u'\u0179', "z acute"},
      {u'\u01C6', u'\u01C4', "dz caron"},
      {u'\u01C5', u'\u01C5', "title-case Dz caron stays"},
      {u'\u017F', u'\u017F', "long s stays"},
      {u'\u00B5', u'\u00B5', "micro sign stays"},
      {u'\u03C3', u'\u03A3', "sigma"},
      {u'\u03C2', u'\u03C2', "final sigma stays"},
      {u'\u0436', u'\u0416', "Cyrillic zhe"},
      {u'\u0450', u'\u0400', "Cyrillic e grave"},
      {u'\u0561', u'\u0531', "Armenian"},
      {u'\u1E01', u'\u1E00', "Latin extended additional, every second unit"},
      {u'\u2170', u'\u2160', "small Roman numeral one"},
      {u'\u24D0', u'\u24B6', "circled a"},
      {u'\uFF41', u'\uFF21', "fullwidth a"},
      {char16_t(0xD801), char16_t(0xD801), "a surrogate stays"},
      {u'\uFFFF', u'\uFFFF', "the last unit"},
  };
  for (const Case& c : cases) EXPECT_EQ(UpperCaseOfUnit(c.in), c.out) << c.what;
  EXPECT_EQ(platform::UpperCaseOfName(u"\u00C4x-\u00E4x.bmp"), u"\u00C4X-\u00C4X.BMP");
  // Stored as the pair D801 DC28; each half maps to itself, so the letter stays small although
  // Unicode has a capital for it.
  EXPECT_EQ(platform::UpperCaseOfName(u"\U00010428"), u"\U00010428");  // beyond the BMP: as it stands
  EXPECT_EQ(platform::UpperCaseOfName(u""), u"");
}

#ifdef _WIN32
TEST(UpperCase, TableEqualsTheSystemForEveryUnit) {
  int wrong = 0;
  // The counter is wider than 16 bits: a char16_t would wrap from FFFF to 0 and the loop would
  // never end.
  for (unsigned u = 0; u < 0x10000; ++u) {
    const wchar_t in = static_cast<wchar_t>(u);
    wchar_t system = in;
    // The explicit length of 1 lets unit 0 be mapped like the others instead of ending the string.
    ASSERT_EQ(LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &system, 1, nullptr, nullptr, 0), 1);
    const wchar_t table = static_cast<wchar_t>(UpperCaseOfUnit(static_cast<char16_t>(u)));
    // The comparison that the file system's own rules stand for, too.
    const bool same = CompareStringOrdinal(&in, 1, &table, 1, TRUE) == CSTR_EQUAL;
    // Counting goes on after the tenth mismatch while the messages stop, so a broken table gives a
    // short report and the full total below.
    if ((system != table || !same) && ++wrong <= 10)
      ADD_FAILURE() << std::hex << "U+" << u << ": table " << unsigned(table) << ", system " << unsigned(system);
  }
  EXPECT_EQ(wrong, 0);
  // A whole name through the system: the same as unit by unit.
  std::u16string all;
  for (unsigned u = 1; u < 0xD800; ++u) all.push_back(static_cast<char16_t>(u));
  // Resumes after the surrogates D800 to DFFF; in ascending order DBFF and DC00 would stand side
  // by side and form a pair.
  for (unsigned u = 0xE000; u < 0x10000; ++u) all.push_back(static_cast<char16_t>(u));
  std::u16string by_table = all;
  for (char16_t& c : by_table) c = UpperCaseOfUnit(c);
  EXPECT_EQ(platform::UpperCaseOfName(all), by_table);
}
#endif
