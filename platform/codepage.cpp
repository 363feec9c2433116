/*
 * Picks a Windows code page from a locale name by its language part alone, except for Chinese,
 * where the territory decides.
 */
#include "platform/codepage.h"

namespace platform {

int CodePageForLocale(std::string_view locale) {
  // "zh_TW.UTF-8" gives lang "zh" and rest "_TW.UTF-8"; with no separator, npos makes lang the
  // whole name and rest empty.
  std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
  std::string_view rest = locale.substr(lang.size());
  struct Entry { const char* lang; int cp; };
  static const Entry kTable[] = {
      {"cs", 1250}, {"pl", 1250}, {"hu", 1250}, {"sk", 1250}, {"sl", 1250}, {"hr", 1250},
      {"ro", 1250}, {"sq", 1250}, {"bs", 1250}, {"sr", 1250},
      {"ru", 1251}, {"uk", 1251}, {"bg", 1251}, {"be", 1251}, {"mk", 1251}, {"kk", 1251},
      {"ky", 1251}, {"mn", 1251}, {"tt", 1251}, {"ba", 1251},
      {"el", 1253}, {"tr", 1254}, {"az", 1254}, {"uz", 1254}, {"he", 1255}, {"yi", 1255},
      {"ar", 1256}, {"fa", 1256}, {"ur", 1256}, {"et", 1257}, {"lv", 1257}, {"lt", 1257},
      {"vi", 1258}, {"th", 874}, {"ja", 932}, {"ko", 949},
  };
  for (const Entry& e : kTable)
    if (lang == e.lang) return e.cp;
  if (lang == "zh") {
    // Traditional Chinese for Taiwan, Hong Kong and Macao; simplified elsewhere.
    if (rest.rfind("_TW", 0) == 0 || rest.rfind("_HK", 0) == 0 || rest.rfind("_MO", 0) == 0) return 950;
    return 936;
  }
  // Languages not listed above, "C" and an empty name all end here.
  return 1252;
}

}  // namespace platform
