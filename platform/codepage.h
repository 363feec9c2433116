// The ANSI code page: the 8-bit code page of the system's text files.
#pragma once
#include <string>
#include <string_view>

namespace platform {

constexpr int kCodePageUtf8 = 65001;

// The ANSI code page of this process: GetACP() on Windows; elsewhere the code
// page Windows uses for the language of the user's locale (LC_ALL, LC_CTYPE,
// LANG, in that order).
int AnsiCodePage();

// The code page Windows uses for a locale name such as "cs_CZ.UTF-8"; 1252
// for "C", "POSIX", empty and unknown languages.
int CodePageForLocale(std::string_view locale);

// Converts UTF-8 text to the code page; characters it cannot hold become "?"
// (on Windows: the system's standard conversion, best fit included).
std::string EncodeToCodePage(std::string_view utf8, int code_page);

}  // namespace platform
