// Text as the program holds it: UTF-16 code units, as Windows does.
#pragma once
#include <string>
#include <string_view>

namespace platform {

using UString = std::u16string;
using UStringView = std::u16string_view;

// UTF-8 <-> UTF-16. Invalid input becomes U+FFFD; a lone surrogate too.
UString Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(UStringView text);

// Shorthand for ASCII literals and for tests.
inline UString U(std::string_view utf8) { return Utf8ToUtf16(utf8); }

// The text with the letters A to Z in lower case; every other unit as it is.
UString LowerAscii(UStringView text);

}  // namespace platform
