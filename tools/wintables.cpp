// Prints what this Windows does with every UTF-16 unit: its conversion to each
// ANSI code page the program supports (WideCharToMultiByte without flags, so
// with the system's best fit) and its upper case as file names compare it.
// scripts/make-tables.sh turns the output into the program's tables;
// scripts/test-extra-codepages.sh checks the native conversion against it.
//
// Lines, each ended by LF:
//   case UUUU VVVV         the upper case VVVV of unit UUUU, where it differs
//   cp NNN UUUU HH...      code page NNN: the bytes unit UUUU becomes
//   pair NNN HH...         code page NNN: the bytes of U+1F600 (a surrogate pair)
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

#include "platform/codepage.h"

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  for (unsigned u = 0; u < 0x10000; ++u) {
    wchar_t in = static_cast<wchar_t>(u), up = in;
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &up, 1, nullptr, nullptr, 0) != 1) up = in;
    if (up != in) std::printf("case %04X %04X\n", u, static_cast<unsigned>(up));
  }
  for (int cp : platform::kSupportedCodePages) {
    if (!IsValidCodePage(static_cast<UINT>(cp))) {
      std::fprintf(stderr, "wintables: code page %d is not installed\n", cp);
      return 1;
    }
    char out[8];
    for (unsigned u = 0; u < 0x10000; ++u) {
      wchar_t in = static_cast<wchar_t>(u);
      int n = WideCharToMultiByte(static_cast<UINT>(cp), 0, &in, 1, out, sizeof out, nullptr, nullptr);
      std::printf("cp %d %04X ", cp, u);
      for (int i = 0; i < n; ++i) std::printf("%02X", static_cast<unsigned char>(out[i]));
      std::printf("\n");
    }
    const wchar_t pair[2] = {0xD83D, 0xDE00};
    int n = WideCharToMultiByte(static_cast<UINT>(cp), 0, pair, 2, out, sizeof out, nullptr, nullptr);
    std::printf("pair %d ", cp);
    for (int i = 0; i < n; ++i) std::printf("%02X", static_cast<unsigned char>(out[i]));
    std::printf("\n");
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
