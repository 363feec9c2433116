// The ANSI code page off Windows: the one Windows uses for the language of
// the user's locale, converted to as Windows converts: through iconv, and
// through tables where Windows' conversion differs from iconv's.
#include "platform/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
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

IconvEncoder::IconvEncoder(int code_page) {
  const std::string name = "CP" + std::to_string(code_page);
  iconv_t cd = iconv_open(name.c_str(), "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("CP1252", "UTF-32LE");
  cd_ = cd;
}

IconvEncoder::~IconvEncoder() {
  if (cd_ != reinterpret_cast<void*>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

std::string IconvEncoder::Encode(char32_t c) {
  if (cd_ == reinterpret_cast<void*>(-1)) return "?";
  char in_buf[4] = {static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16), 0};
  char out_buf[16];
  char* in_p = in_buf;
  char* out_p = out_buf;
  size_t in_left = sizeof in_buf, out_left = sizeof out_buf;
  iconv_t cd = static_cast<iconv_t>(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  // r > 0: iconv made an approximation of its own, which Windows would not.
  if (r == static_cast<size_t>(-1) || in_left != 0 || r > 0) return "?";
  // Flush a state that a stateful code page keeps (none of the supported ones).
  iconv(cd, nullptr, nullptr, &out_p, &out_left);
  return std::string(out_buf, static_cast<size_t>(out_p - out_buf));
}

namespace {
// Where Windows converts a unit otherwise than iconv does.
struct CodePageRun {
  char16_t first, last;
  uint16_t code;
  uint8_t bytes, step;
};
struct CodePageDifferences {
  int code_page;
  const CodePageRun* runs;
  size_t count;
};
#include "platform/codepage_tables.inc"

const CodePageDifferences* DifferencesFor(int code_page) {
  for (const CodePageDifferences& d : kDifferences)
    if (d.code_page == code_page) return &d;
  return nullptr;
}

// Appends Windows' bytes for unit c when they differ from iconv's.
bool AppendDifferent(const CodePageDifferences* d, char32_t c, std::string& out) {
  if (!d) return false;
  const CodePageRun* end = d->runs + d->count;
  const CodePageRun* r =
      std::upper_bound(d->runs, end, c, [](char32_t v, const CodePageRun& run) { return v < run.first; });
  if (r == d->runs || c > (--r)->last) return false;
  const unsigned code = r->code + r->step * (c - r->first);
  if (r->bytes == 2) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code));
  return true;
}
}  // namespace

std::string EncodeToCodePage(std::string_view utf8, int code_page) {
  if (code_page == kCodePageUtf8) return std::string(utf8);
  const CodePageDifferences* differences = DifferencesFor(code_page);
  IconvEncoder iconv(code_page);
  std::string out;
  out.reserve(utf8.size());
  Utf8Reader reader(utf8);
  for (char32_t c; reader.Next(&c);) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));  // ASCII is the same in every code page
    } else if (c >= 0x10000) {
      out += "??";  // Windows converts each unit of the pair by itself, to "?"
    } else if (!AppendDifferent(differences, c, out)) {
      out += iconv.Encode(c);
    }
  }
  return out;
}

}  // namespace platform
