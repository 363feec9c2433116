// The command line of vesmark-convert: what it asks for, and its texts.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "conversion/settings.h"
#include "image/darkrule.h"
#include "platform/ustring.h"

namespace cli {

// How large the picture is to be on the board. Without a choice each pixel
// takes one pitch; otherwise the picture is resampled to the pixel count the
// choice gives (cli/resample.h).
struct SizeRequest {
  enum class Mode {
    Pixels,   // one pitch a pixel
    Width,    // the board width within one pitch of `nanometres`, the height in proportion
    Height,   // the same for the height
    Dpi,      // the picture has `dpi` pixels an inch
    DpiFile,  // the picture has the resolution its file stores
  };
  Mode mode = Mode::Pixels;
  uint64_t nanometres = 0;  // Width, Height: the side in units of 0.000001 mm
  uint32_t dpi = 0;         // Dpi
};

// Whether a batch shows its status line: on a terminal, or as asked.
enum class ProgressMode { Auto, On, Off };

struct Options {
  std::vector<platform::UString> inputs;
  std::optional<platform::UString> output;   // a file; a folder with several inputs
  conversion::ConversionSettings settings;
  bool pitch_in_mm = false;     // --pitch given in mm: the success line says what it came to
  image::DarkRule motif;  // what counts as the motif
  bool auto_threshold = false;  // --threshold auto: the picture's own tones choose the limit
  bool trim = false;            // cut the picture to the motif before sizing it
  std::optional<platform::UString> preview;  // a file; a folder with several inputs
  std::optional<double> line_width_mm;       // of the preview's segments; default: the pitch
  SizeRequest size;
  bool outline = false;                      // --outline: strokes along the edges, rows inside
  uint32_t despeckle = 0;                    // groups of fewer motif pixels are removed; 0: none
  std::optional<bool> alpha;                 // --alpha / --no-alpha; unset: PNG yes, BMP no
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

// The usage line, and the whole of --help (the usage line first), made from
// the table of options.
std::string UsageText();
std::string HelpText();

}  // namespace cli
