#include "platform/ustring.h"

namespace platform {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
// A byte of a file name that is not UTF-8 is carried as kEscapeBase + byte.
constexpr char16_t kEscapeBase = 0xDC00;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool IsEscapedByte(char32_t c) { return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF; }

void AppendUtf16(UString& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The length of the valid UTF-8 sequence at s[i], with its code point in
// *cp; 0 when the bytes there are no valid sequence (a stray continuation
// byte, a lead byte without its continuations, an overlong form, an encoded
// surrogate or a value beyond U+10FFFF).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t* cp) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  size_t extra;
  char32_t v, min;
  if ((c & 0xE0) == 0xC0) { extra = 1; v = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; v = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; v = c & 0x07; min = 0x10000; }
  else return 0;
  if (s.size() - i <= extra) return 0;
  for (size_t k = 1; k <= extra; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    v = (v << 6) | (cc & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return extra + 1;
}

// The character that starts at text[i] (a pair counts as one), and in *units
// how many units it takes; a lone surrogate comes back as itself.
char32_t CharAt(UStringView s, size_t i, size_t* units) {
  const char32_t c = s[i];
  if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
    *units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  *units = 1;
  return c;
}

// "\x" and a byte's two upper-case hex digits.
void AppendHex(std::string& out, unsigned byte) {
  static const char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out.push_back(kHex[(byte >> 4) & 0xF]);
  out.push_back(kHex[byte & 0xF]);
}

}  // namespace

bool Utf8Reader::Next(char32_t* c) {
  if (pos_ >= text_.size()) return false;
  const size_t n = DecodeUtf8(text_, pos_, c);
  if (n) {
    pos_ += n;
    return true;
  }
  *c = kReplacement;
  // A sequence cut short at the end is one bad character, not several.
  const unsigned char lead = static_cast<unsigned char>(text_[pos_]);
  const size_t want = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  pos_ = want > text_.size() - pos_ ? text_.size() : pos_ + 1;
  return true;
}

UString Utf8ToUtf16(std::string_view s) {
  UString out;
  out.reserve(s.size());
  Utf8Reader reader(s);
  for (char32_t c; reader.Next(&c);) AppendUtf16(out, c);
  return out;
}

std::string Utf16ToUtf8(UStringView s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t units;
    char32_t c = CharAt(s, i, &units);
    if (IsEscapedByte(c)) {
      AppendHex(out, c - kEscapeBase);
    } else {
      AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c);
    }
    i += units;
  }
  return out;
}

std::string Printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  Utf8Reader reader(s);
  for (char32_t c; reader.Next(&c);) {
    if (IsControl(c)) AppendHex(out, c);
    else AppendUtf8(out, c);
  }
  return out;
}

UString NameFromBytes(std::string_view s) {
  UString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    const size_t n = DecodeUtf8(s, i, &cp);
    if (n == 0) {
      // Only bytes of 0x80 and above are ever invalid.
      out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(s[i])));
      ++i;
      continue;
    }
    AppendUtf16(out, cp);
    i += n;
  }
  return out;
}

std::string NameToBytes(UStringView s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t units;
    const char32_t c = CharAt(s, i, &units);
    if (IsEscapedByte(c)) out.push_back(static_cast<char>(c - kEscapeBase));
    else AppendUtf8(out, IsHighSurrogate(c) || IsLowSurrogate(c) ? kReplacement : c);
    i += units;
  }
  return out;
}

bool IsLoneSurrogate(UStringView s, size_t i) {
  const char16_t c = s[i];
  if (IsHighSurrogate(c)) return !(i + 1 < s.size() && IsLowSurrogate(s[i + 1]));
  if (IsLowSurrogate(c)) return !(i > 0 && IsHighSurrogate(s[i - 1]));
  return false;
}

UString LowerAscii(UStringView text) {
  UString out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

}  // namespace platform
