// vesmark-convert: the conversion from the command line.
#pragma once
#include <ostream>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/ustring.h"

namespace cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

struct ConvertResult {
  size_t Segments = 0;
  double WidthMm = 0;
  double HeightMm = 0;
};

// Converts one bitmap file into a PCB file, exactly as the window's save run
// does for the same picture, settings and output path. Raises
// platform::Exception with the message the window would show.
ConvertResult ConvertFile(const platform::UString& input, const platform::UString& output,
                          const conversion::ConversionSettings& settings);

// The whole program: parses args (without the program name), converts,
// prints the success line to out and messages to err; returns the exit code.
int Run(const std::vector<platform::UString>& args, std::ostream& out, std::ostream& err);

}  // namespace cli
