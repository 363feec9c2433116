// The ANSI code page: the 8-bit code page of the system's text files.
#pragma once
#include <string>
#include <string_view>

namespace platform {

constexpr int kCodePageUtf8 = 65001;

// The ANSI code pages of Windows' languages, the ones CodePageForLocale
// gives: off Windows, text is converted to each of them as Windows does.
inline constexpr int kSupportedCodePages[] = {1250, 1251, 1252, 1253, 1254, 1255, 1256,
                                              1257, 1258, 874,  932,  936,  949,  950};

// The ANSI code page of this process: GetACP() on Windows; elsewhere the code
// page Windows uses for the language of the user's locale (LC_ALL, LC_CTYPE,
// LANG, in that order).
int AnsiCodePage();

// The code page Windows uses for a locale name such as "cs_CZ.UTF-8"; 1252
// for "C", "POSIX", empty and unknown languages.
int CodePageForLocale(std::string_view locale);

// Converts UTF-8 text to the code page as Windows' standard conversion does
// (WideCharToMultiByte without flags): a character the code page lacks
// becomes its best fit there ("L" for "Ł" in 1252) or "?", and a character
// beyond U+FFFF "??", one for each of its UTF-16 units. On Windows the system
// converts; elsewhere iconv and, where Windows converts differently, tables
// made from Windows' own conversions (tools/, scripts/make-tables.sh).
std::string EncodeToCodePage(std::string_view utf8, int code_page);

#ifndef _WIN32
// iconv's conversion of single characters to a code page, "?" where it has
// none or only an approximation: what the native conversion starts from.
class IconvEncoder {
 public:
  explicit IconvEncoder(int code_page);  // CP1252 when iconv lacks the code page
  ~IconvEncoder();
  IconvEncoder(const IconvEncoder&) = delete;
  IconvEncoder& operator=(const IconvEncoder&) = delete;
  std::string Encode(char32_t c);

 private:
  void* cd_;
};
#endif

}  // namespace platform
