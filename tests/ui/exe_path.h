// Where Vesmark.exe lies, as a Windows path (VESMARK_EXE is the build's path).
#pragma once
#include <string>

inline std::wstring VesmarkExePath() {
  std::wstring p = L"Z:" VESMARK_EXE;
  for (wchar_t& c : p)
    if (c == L'/') c = L'\\';
  return p;
}
