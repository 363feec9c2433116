// Text as the program holds it: UTF-16 code units, as Windows does.
#pragma once
#include <string>
#include <string_view>

namespace platform {

using UString = std::u16string;
using UStringView = std::u16string_view;

// UTF-8 <-> UTF-16 for text. Invalid input becomes U+FFFD, and so does a lone
// surrogate, except one of U+DC80..U+DCFF (a byte of a file name that is not
// UTF-8, see NameFromBytes), which is shown as the text "\xE9" (upper-case
// hex digits): messages name such a file without hiding which byte it has.
UString Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(UStringView text);

// The characters of UTF-8 text one by one, as Utf8ToUtf16 reads them (an
// invalid sequence as U+FFFD), without a copy of the whole text.
class Utf8Reader {
 public:
  explicit Utf8Reader(std::string_view text) : text_(text) {}
  // The next character in *c; false at the end.
  bool Next(char32_t* c);
  // Where the next character starts, in bytes of the text.
  size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// Whether a character is a control character: C0 (below U+0020), DEL or C1
// (U+0080 to U+009F). On a terminal they move the cursor, clear the screen or
// set the window's title.
constexpr bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// UTF-8 text as a terminal may be given it: each control character, a line
// end included, as the text "\x1B" (its code in two upper-case hex digits),
// the way Utf16ToUtf8 shows a byte of a name that is not UTF-8.
std::string Printable(std::string_view utf8);

// File names as Linux hands them over: bytes, mostly UTF-8 but not always.
// Valid UTF-8 becomes its characters; each byte that is not part of valid
// UTF-8 becomes the lone surrogate U+DC80 + byte (0x80..0xFF), which
// NameToBytes turns back into that byte, so every name comes back unchanged.
// Other lone surrogates, which no name from the system holds, go out as
// U+FFFD.
UString NameFromBytes(std::string_view bytes);
std::string NameToBytes(UStringView name);

// Whether unit i of text is a surrogate without its partner: no character.
bool IsLoneSurrogate(UStringView text, size_t i);

// Shorthand for ASCII literals and for tests.
inline UString U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// The text with the letters A to Z in lower case; every other unit as it is.
UString LowerAscii(UStringView text);

}  // namespace platform
