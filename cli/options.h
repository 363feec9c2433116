// The command line of vesmark-convert: what it asks for, and its texts.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/convbmp.h"
#include "platform/darkrule.h"
#include "platform/ustring.h"

namespace cli {

// Whether a batch shows its status line: on a terminal, or as asked.
enum class ProgressMode { Auto, On, Off };

struct Options {
  std::vector<platform::UString> inputs;
  std::optional<platform::UString> output;   // a file; a folder with several inputs
  conversion::ConversionSettings settings;
  platform::DarkRule motif;  // what counts as the motif
  std::optional<platform::UString> preview;  // a file; a folder with several inputs
  std::optional<double> line_width_mm;       // of the preview's segments; default: the pitch
  bool stats = false;
  bool quiet = false;
  ProgressMode progress = ProgressMode::Auto;
  unsigned jobs = 0;  // conversions of a batch at once; 0: one for each processor
  bool help = false;
  bool version = false;
};

// The most conversions a batch runs at once.
constexpr unsigned kMaxJobs = 1024;

struct UsageError {
  std::string message;
};

// What the input at args[index] stands for: where the shell leaves wildcards
// to the program, the files they match.
using InputExpander = std::function<std::vector<platform::UString>(size_t index)>;

// Parses the arguments (without the program name); each input goes through
// `expand` when one is given. Raises UsageError.
Options ParseOptions(const std::vector<platform::UString>& args, const InputExpander& expand = {});

extern const char kUsage[];
extern const char kHelp[];

}  // namespace cli
