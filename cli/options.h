// The command line of vesmark-convert: what it asks for, and its texts.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/darkrule.h"
#include "platform/ustring.h"

namespace cli {

struct Options {
  std::vector<platform::UString> inputs;
  std::optional<platform::UString> output;   // a file; a folder with several inputs
  conversion::ConversionSettings settings;
  platform::DarkRule motif;  // what counts as the motif
  std::optional<platform::UString> preview;  // a file; a folder with several inputs
  std::optional<double> line_width_mm;       // of the preview's segments; default: the pitch
  bool stats = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

struct UsageError {
  std::string message;
};

// Parses the arguments (without the program name). Raises UsageError.
Options ParseOptions(const std::vector<platform::UString>& args);

extern const char kUsage[];
extern const char kHelp[];

}  // namespace cli
