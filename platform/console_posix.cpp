// Standard output and standard error off Windows: terminals take the UTF-8
// bytes as they are.
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace platform {

bool IsTerminal(StdStream stream) { return isatty(stream == StdStream::Out ? 1 : 2) == 1; }

int TerminalColumns(StdStream stream) {
  winsize size{};
  if (ioctl(stream == StdStream::Out ? 1 : 2, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

std::ostream& TextStream(StdStream stream) { return stream == StdStream::Out ? std::cout : std::cerr; }

}  // namespace platform
