// UString and the wide strings of the Windows API: both hold UTF-16 units.
#pragma once
#include <windows.h>

#include <string_view>

#include "platform/ustring.h"

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline const wchar_t* W(const UString& s) { return reinterpret_cast<const wchar_t*>(s.c_str()); }
inline const wchar_t* W(const char16_t* s) { return reinterpret_cast<const wchar_t*>(s); }
inline UString FromW(const wchar_t* s) { return s ? UString(reinterpret_cast<const char16_t*>(s)) : UString(); }
inline UString FromW(const wchar_t* s, size_t n) { return UString(reinterpret_cast<const char16_t*>(s), n); }

// The text of a window.
UString WindowText(HWND hwnd);

// The bytes of a resource of this module; empty when there is none.
std::string_view ResourceBytes(int id, const wchar_t* type);

}  // namespace platform::win32
