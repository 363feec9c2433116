// Standard output and standard error as a program at a prompt meets them:
// a terminal (on Windows a console), or a file or pipe.
#pragma once
#include <ostream>

#include "platform/ustring.h"

namespace platform {

enum class StdStream { Out, Err };

// Whether the stream goes to a terminal; on Windows, to a console.
bool IsTerminal(StdStream stream);

// The width in columns of the stream's terminal; 0 when it has none or the
// width is unknown.
int TerminalColumns(StdStream stream);

// The stream to write the program's UTF-8 text to. On a Windows console the
// text goes out as wide characters, so that every name shows as it is
// whatever the console's code page; to a file or pipe, and on other systems,
// the bytes go out as they are (std::cout, std::cerr).
std::ostream& TextStream(StdStream stream);

// Writes out what standard output still holds, at the program's end; the
// system's reason when that or an earlier write failed (a full disk, a
// closed pipe), else "".
UString FinishStandardOutput();

}  // namespace platform
