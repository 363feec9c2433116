// The ANSI code page off Windows: the one Windows uses for the language of
// the user's locale, converted to through iconv.
#include "platform/codepage.h"

#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ustring.h"

namespace platform {

int AnsiCodePage() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return CodePageForLocale(v);
  }
  return 1252;
}

std::string EncodeToCodePage(std::string_view utf8, int code_page) {
  if (code_page == kCodePageUtf8) return std::string(utf8);
  std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("CP1252", "UTF-8");
  std::string out;
  out.reserve(utf8.size());
  // One character at a time, so that each one the code page lacks becomes "?".
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (len > utf8.size() - i) len = utf8.size() - i;
    char in_buf[4];
    std::memcpy(in_buf, utf8.data() + i, len);
    char out_buf[16];
    char* in_p = in_buf;
    char* out_p = out_buf;
    size_t in_left = len, out_left = sizeof out_buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
    if (r == static_cast<size_t>(-1) || in_left != 0 || r > 0) {
      out.push_back('?');  // r > 0: iconv made an approximation; the system would not
    } else {
      out.append(out_buf, static_cast<size_t>(out_p - out_buf));
    }
    i += len;
  }
  iconv_close(cd);
  return out;
}

}  // namespace platform
