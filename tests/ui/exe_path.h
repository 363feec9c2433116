// Where Vesmark.exe lies, as a Windows path: the build's own (VESMARK_EXE),
// or another copy named by the environment variable VESMARK_EXE_PATH (a Unix
// path), so that the same tests can check a released Vesmark.exe.
#pragma once
#include <cstdlib>
#include <string>

inline std::wstring VesmarkExePath() {
  const wchar_t* other = _wgetenv(L"VESMARK_EXE_PATH");
  std::wstring p = std::wstring(L"Z:") + (other && *other ? other : VESMARK_EXE);
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}
