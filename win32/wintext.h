// UString and the wide strings of the Windows API: both hold UTF-16 units.
#pragma once
#include <windows.h>

#include <string_view>

#include "platform/ustring.h"

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline const wchar_t* W(const platform::UString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline platform::UString FromW(const wchar_t* s) { return s ? platform::UString(reinterpret_cast<const char16_t*>(s)) : platform::UString(); }
inline platform::UString FromW(const wchar_t* s, size_t n) { return platform::UString(reinterpret_cast<const char16_t*>(s), n); }

// The text of a window.
platform::UString WindowText(HWND hwnd);

// The bytes of a resource of this module; empty when there is none.
std::string_view ResourceBytes(int id, const wchar_t* type);

}  // namespace win32
