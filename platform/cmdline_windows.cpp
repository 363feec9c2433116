// The command line and the folder listing behind wildcards, on Windows.
#include "platform/cmdline.h"

#include <windows.h>

namespace platform {

UString ProcessCommandLine() { return reinterpret_cast<const char16_t*>(GetCommandLineW()); }

std::vector<UString> FindMatchingNames(const UString& pattern) {
  std::vector<UString> names;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.emplace_back(reinterpret_cast<const char16_t*>(found.cFileName));
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

}  // namespace platform
