// vesmark-convert: the conversion from the command line.
#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/stats.h"
#include "conversion/settings.h"
#include "image/picture.h"
#include "platform/files.h"
#include "platform/ustring.h"

namespace cli {

enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// What to make of one file beyond the PCB file itself.
struct ConvertRequest {
  conversion::ConversionSettings settings;
  image::DarkRule motif;                   // the window's rule unless changed
  std::optional<platform::UString> preview;  // the SVG to write as well
  double line_width_mm = 0;                   // of the preview's lines; 0: the pitch
  bool stats = false;
  SizeRequest size;                           // resampling to a size on the board
  bool outline = false;                       // strokes along the edges in place of the row hatching
  unsigned threads = 1;                       // for the geometry of one file (a batch has its own)
  uint32_t despeckle = 0;                     // remove groups of fewer motif pixels; 0: none
  std::optional<bool> alpha;                  // opacity decides; unset: for PNG, not for BMP
  bool auto_threshold = false;                // the picture's tones choose motif.Limit
  bool trim = false;                          // cut to the motif before sizing
  uint64_t max_pixels = image::kMaxMaskPixels;  // of the picture as read (or drawn); larger is refused
  // For one input of a run: asked about each target when it is opened and
  // when it is replaced, and told the identity of each file made as soon as
  // it is opened.
  platform::TargetCheck check_output, check_preview;
  std::function<void(const std::string& identity, const platform::UString& path)> made;
};

struct ConvertResult {
  size_t Segments = 0;
  double WidthMm = 0;
  double HeightMm = 0;
  std::optional<Statistics> Stats;  // with ConvertRequest::stats
  std::vector<std::string> Notes;   // on a result that will likely disappoint
  std::optional<int> Threshold;     // the one chosen, with ConvertRequest::auto_threshold
};

// Converts one picture file into a PCB file, exactly as the window's save run
// does for the same bitmap, settings and output path. Raises
// platform::Exception with the message the window would show.
ConvertResult ConvertFile(const platform::UString& input, const platform::UString& output,
                          const conversion::ConversionSettings& settings);
// The same, with the command line's own rule for the motif, and a preview and
// statistics when asked for; without them it costs what the above costs.
ConvertResult ConvertFile(const platform::UString& input, const platform::UString& output,
                          const ConvertRequest& request);

// What the program meets at a prompt beyond its arguments. A run without it
// (a test's) expands nothing and has no terminal.
struct Prompt {
  // The files an input argument stands for, where the shell leaves wildcards
  // to the program; empty: each input as given.
  InputExpander expand_input;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  // The width of standard error's terminal; asked at each drawing of the
  // status line, so that it follows a resized window.
  std::function<int()> err_columns;
};

// The whole program: parses args (without the program name), converts,
// prints the success line to out and messages to err; returns the exit code.
int Run(const std::vector<platform::UString>& args, std::ostream& out, std::ostream& err);
int Run(const std::vector<platform::UString>& args, std::ostream& out, std::ostream& err, const Prompt& prompt);

}  // namespace cli
