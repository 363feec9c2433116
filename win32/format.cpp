/*
 * Expands number fields in a UTF-16 template in one left-to-right pass, each field using up the
 * next value; the overload without a separator looks up the user's and passes it on.
 */
#include "win32/format.h"

#include <windows.h>

#include <cstdio>
#include <stdexcept>

#include "win32/wintext.h"

namespace win32 {

platform::UString DecimalSeparator() {
  wchar_t buffer[8] = {};
  // The returned length counts the terminating null, so 0 means failure and 1 an empty separator;
  // both fall back to a point.
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8) <= 1) return u".";
  return FromW(buffer);
}

platform::UString FormatFloat(platform::UStringView format, std::initializer_list<double> values) {
  return FormatFloat(format, values, DecimalSeparator());
}

platform::UString FormatFloat(platform::UStringView format, std::initializer_list<double> values, const platform::UString& separator) {
  platform::UString out;
  auto value = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c != u'%') {
      out += c;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // %[0].<digits>f
    size_t j = i + 1;
    if (j < format.size() && format[j] == u'0') ++j;
    if (j >= format.size() || format[j] != u'.') throw std::invalid_argument("unsupported format field");
    int decimals = 0;
    for (++j; j < format.size() && format[j] >= u'0' && format[j] <= u'9'; ++j) decimals = decimals * 10 + (format[j] - u'0');
    // The digits may be missing: "%.f" arrives here with decimals at 0. Too few values throw;
    // surplus ones are ignored.
    if (j >= format.size() || format[j] != u'f' || value == values.end())
      throw std::invalid_argument("unsupported format field");
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.*f", decimals, *value++);
    for (const char* d = digits; *d; ++d) {
      if (*d == '.')
        out += separator;
      else
        out += static_cast<char16_t>(*d);
    }
    // Leaves i on the 'f' for the loop to step past: "%0.2f" at index 0 gives 4, and scanning
    // resumes at 5.
    i = j;
  }
  return out;
}

}  // namespace win32
