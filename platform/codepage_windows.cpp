// The ANSI code page and the conversion to it on Windows: the system's own.
#include "platform/codepage.h"

#include <windows.h>

#include <string>

#include "platform/ustring.h"

namespace platform {

int AnsiCodePage() { return static_cast<int>(GetACP()); }

std::string EncodeToCodePage(std::string_view utf8, int code_page) {
  if (code_page == kCodePageUtf8) return std::string(utf8);
  UString wide = Utf8ToUtf16(utf8);
  if (wide.empty()) return {};
  const wchar_t* w = reinterpret_cast<const wchar_t*>(wide.data());
  int n = WideCharToMultiByte(code_page, 0, w, static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, w, static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace platform
