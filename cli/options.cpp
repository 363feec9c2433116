#include "cli/options.h"

#include <string>

namespace cli {

using platform::U;
using platform::UString;

const char kUsage[] =
    "Usage: vesmark-convert INPUT.bmp|INPUT.png... [-o OUTPUT.pcb|FOLDER] [--pitch N] [--format 4.30|4.40]\n"
    "                       [--layout] [--no-vertical-segments] [--elongate none|necessary|all]\n"
    "                       [--threshold N] [--invert] [--alpha|--no-alpha]\n"
    "                       [--width MM|--height MM|--dpi N|--dpi file] [--despeckle N]\n"
    "                       [--preview FILE.svg|FOLDER] [--line-width MM]\n"
    "                       [--stats] [--quiet] [--progress|--no-progress] [-j N] [--help] [--version] [--]\n";

const char kHelp[] =
    "Converts Windows bitmaps and PNG pictures into Quorvix PCB files: the dark pixels\n"
    "(red + green + blue at most 480) are hatched with horizontal line segments, row by row.\n"
    "\n"
    "  -o, --output FILE        the PCB file to write (default: INPUT with the extension .pcb);\n"
    "                           with several inputs, the folder to write them to, each named\n"
    "                           after its input with the extension .pcb\n"
    "  --pitch N                line spacing in board units of 0.0254 mm, 1 to 10 (default 1)\n"
    "  --format 4.30|4.40       file format version: layers 13 and 15, or 21 and 23 (default 4.40)\n"
    "  --layout                 write a board layout instead of a library component\n"
    "  --no-vertical-segments   do not join one-pixel-wide parts to the next row\n"
    "  --elongate none|necessary|all\n"
    "                           lengthen by one board unit, at pitch 2 and more, the segments of\n"
    "                           single pixels (necessary, the default) or all horizontal segments\n"
    "  --threshold N            a pixel is dark when red + green + blue is at most N,\n"
    "                           0 to 765 (default 480)\n"
    "  --invert                 the light pixels are the motif (white-on-black artwork)\n"
    "  --alpha                  pixels less than half opaque are background, whatever their\n"
    "                           colour (the default for PNG; a BMP needs an alpha channel)\n"
    "  --no-alpha               ignore opacity: the colours alone decide (the default for BMP)\n"
    "  --width MM               resample the picture so that the board is MM wide, within one\n"
    "                           pitch; the height keeps the picture's proportions\n"
    "  --height MM              the same for the height (not with --width)\n"
    "  --dpi N                  the picture has N pixels an inch: resample it to that size\n"
    "  --dpi file               the same with the resolution the file stores\n"
    "  --despeckle N            before hatching, remove every group of fewer than N motif\n"
    "                           pixels (pixels that touch, also at a corner, are one group)\n"
    "  --preview FILE.svg       also write a picture of the result at true board size: the motif's\n"
    "                           pixels in light grey, each segment as a line, and in red every\n"
    "                           motif pixel that no segment covers; with several inputs, the\n"
    "                           folder for them, each named after its input with the extension .svg\n"
    "  --line-width MM          width of the preview's lines in mm (default: the pitch)\n"
    "  --stats                  after the success line, print the segments by kind, the motif's\n"
    "                           pixels and how many of them no segment covers, the board size\n"
    "                           and the file size, and what resampling and --despeckle did\n"
    "                           (also with --quiet)\n"
    "  --quiet                  print nothing on success (the figures of --stats still print,\n"
    "                           and so does a batch's last line when a file failed)\n"
    "  --progress, --no-progress\n"
    "                           show a status line on standard error while a batch runs (files\n"
    "                           done of all, failed so far, time elapsed, the file being\n"
    "                           converted), or never; by default it shows when standard error\n"
    "                           is a terminal, the batch has several inputs and --quiet is not\n"
    "                           given. It is rewritten in place and cleared before each message\n"
    "                           and at the end, so the lines that stay are those of a run\n"
    "                           without it\n"
    "  -j, --jobs N             convert up to N inputs of a batch at once, 1 to 1024 (default:\n"
    "                           the number of processors); the messages, the last line and\n"
    "                           the files are those of converting them one after the other\n"
    "  --help, -h, /?           show this text\n"
    "  --version                show the version\n"
    "  --                       the end of the options: each argument after it is an input,\n"
    "                           also one that begins with \"-\"\n"
    "\n"
    "Several inputs are converted side by side (see --jobs) and reported in the order given; a\n"
    "file that fails is reported with its path and the others are still converted, and a last\n"
    "line counts converted and failed files. Two inputs that would write the same file: the\n"
    "later one fails.\n"
    "\n"
    "Notes on stderr (not with --quiet) tell when a result will likely disappoint: very many\n"
    "segments, a motif that looks like white-on-black art, transparency that is ignored.\n"
    "\n"
    "On Windows, where the command prompt leaves wildcards to the program, an input with * or ?\n"
    "in its last part (*.bmp, scans\\page?.bmp) stands for the files it matches in that folder,\n"
    "in the order the folder lists them, each with the folder part as typed; one that matches\n"
    "nothing stays as it is and fails as a missing file. Put a name in double quotes (\"*.bmp\")\n"
    "to take it as it stands. Options and their values are never expanded.\n"
    "\n"
    "Exit status: 0 success, 1 a conversion failed, 2 bad command line (nothing converted).\n";

namespace {

bool AllDigits(const std::string& v, size_t max_digits) {
  return !v.empty() && v.size() <= max_digits && v.find_first_not_of("0123456789") == std::string::npos;
}

// A plain decimal number such as 0.2 or 1, read without the locale.
std::optional<double> Millimetres(const std::string& v) {
  size_t point = v.find('.');
  std::string whole = v.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : v.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if ((!whole.empty() && !AllDigits(whole, 4)) || (!fraction.empty() && !AllDigits(fraction, 6))) return std::nullopt;
  if (point != std::string::npos && fraction.empty()) return std::nullopt;
  double value = whole.empty() ? 0 : std::stoi(whole);
  double scale = 0.1;
  for (char c : fraction) {
    value += (c - '0') * scale;
    scale /= 10;
  }
  return value;
}

// A length in mm such as 20 or 12.5, in units of 0.000001 mm; above 0.
std::optional<uint64_t> Nanometres(const std::string& v) {
  const size_t point = v.find('.');
  const std::string whole = v.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : v.substr(point + 1);
  if ((whole.empty() && fraction.empty()) || (point != std::string::npos && fraction.empty())) return std::nullopt;
  if ((!whole.empty() && !AllDigits(whole, 4)) || (!fraction.empty() && !AllDigits(fraction, 6))) return std::nullopt;
  fraction.resize(6, '0');
  const uint64_t n = (whole.empty() ? 0 : std::stoull(whole)) * 1000000 + std::stoull(fraction);
  if (n == 0) return std::nullopt;
  return n;
}

}  // namespace

Options ParseOptions(const std::vector<UString>& args, const InputExpander& expand) {
  Options o;
  auto add_input = [&](size_t i) {
    if (!expand) {
      o.inputs.push_back(args[i]);
      return;
    }
    for (UString& input : expand(i)) o.inputs.push_back(std::move(input));
  };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // After "--" every argument is an input, also one that begins with "-".
    if (options_ended) {
      add_input(i);
      continue;
    }
    if (args[i] == u"--") {
      options_ended = true;
      continue;
    }
    std::string arg = platform::Utf16ToUtf8(args[i]);
    std::optional<std::string> inline_value;
    if (arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        inline_value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
      }
    }
    auto value = [&]() -> UString {
      if (inline_value) return U(*inline_value);
      if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
      return args[++i];
    };
    auto no_value = [&]() {
      if (inline_value) throw UsageError{"option " + arg + " takes no value"};
    };
    if (arg == "-o" || arg == "--output") {
      if (o.output) throw UsageError{"only one output may be given"};
      o.output = value();
    } else if (arg == "--pitch") {
      std::string v = platform::Utf16ToUtf8(value());
      int pitch = AllDigits(v, 2) ? std::stoi(v) : 0;
      if (pitch < conversion::kMinPitch || pitch > conversion::kMaxPitch)
        throw UsageError{"--pitch must be a whole number from " + std::to_string(conversion::kMinPitch) + " to " +
                         std::to_string(conversion::kMaxPitch) + ", not \"" + v + "\""};
      o.settings.Scale = pitch;
    } else if (arg == "--format") {
      std::string v = platform::Utf16ToUtf8(value());
      o.settings.FileFormatIndex = conversion::FileFormatIndexOf(v);
      if (o.settings.FileFormatIndex < 0)
        throw UsageError{std::string("--format must be ") + conversion::kFileFormats[0].Name + " or " +
                         conversion::kFileFormats[1].Name + ", not \"" + v + "\""};
    } else if (arg == "--layout") {
      no_value();
      o.settings.ConvertToComponent = false;
    } else if (arg == "--no-vertical-segments") {
      no_value();
      o.settings.VerticalSegments = false;
    } else if (arg == "--elongate") {
      std::string v = platform::Utf16ToUtf8(value());
      // "all" turns both options on, as the window's menu does.
      if (v == "none") { o.settings.ElongateWhereNecessary = false; o.settings.ElongateAll = false; }
      else if (v == "necessary") { o.settings.ElongateWhereNecessary = true; o.settings.ElongateAll = false; }
      else if (v == "all") { o.settings.ElongateWhereNecessary = true; o.settings.ElongateAll = true; }
      else throw UsageError{"--elongate must be none, necessary or all, not \"" + v + "\""};
    } else if (arg == "--threshold") {
      std::string v = platform::Utf16ToUtf8(value());
      int threshold = AllDigits(v, 3) ? std::stoi(v) : -1;
      if (threshold < 0 || threshold > image::DarkRule::kMaxLimit)
        throw UsageError{"--threshold must be a whole number from 0 to 765, not \"" + v + "\""};
      o.motif.Limit = threshold;
    } else if (arg == "--invert") {
      no_value();
      o.motif.Invert = true;
    } else if (arg == "--alpha" || arg == "--no-alpha") {
      no_value();
      const bool on = arg == "--alpha";
      if (o.alpha && *o.alpha != on) throw UsageError{"--alpha and --no-alpha contradict each other"};
      o.alpha = on;
    } else if (arg == "--width" || arg == "--height" || arg == "--dpi") {
      if (o.size.mode != SizeRequest::Mode::Pixels)
        throw UsageError{"only one of --width, --height and --dpi may be given: the other side keeps the "
                         "picture's proportions"};
      const std::string v = platform::Utf16ToUtf8(value());
      if (arg == "--dpi") {
        if (v == "file") {
          o.size.mode = SizeRequest::Mode::DpiFile;
        } else {
          const long dpi = AllDigits(v, 6) ? std::stol(v) : 0;
          if (dpi < 1)
            throw UsageError{"--dpi must be a whole number of pixels an inch from 1 up, or \"file\", not \"" + v +
                             "\""};
          o.size.mode = SizeRequest::Mode::Dpi;
          o.size.dpi = static_cast<uint32_t>(dpi);
        }
      } else {
        const std::optional<uint64_t> n = Nanometres(v);
        if (!n)
          throw UsageError{arg + " must be a length in mm above 0 and below 10000, such as 20 or 12.5, not \"" + v +
                           "\""};
        o.size.mode = arg == "--width" ? SizeRequest::Mode::Width : SizeRequest::Mode::Height;
        o.size.nanometres = *n;
      }
    } else if (arg == "--despeckle") {
      const std::string v = platform::Utf16ToUtf8(value());
      const long n = AllDigits(v, 9) ? std::stol(v) : 0;
      if (n < 1) throw UsageError{"--despeckle must be a whole number of pixels from 1 up, not \"" + v + "\""};
      o.despeckle = static_cast<uint32_t>(n);
    } else if (arg == "--preview") {
      if (o.preview) throw UsageError{"only one preview may be given"};
      o.preview = value();
      if (o.preview->empty()) throw UsageError{"--preview needs a file name"};
    } else if (arg == "--line-width") {
      std::string v = platform::Utf16ToUtf8(value());
      std::optional<double> mm = Millimetres(v);
      if (!mm || *mm <= 0 || *mm > 100)
        throw UsageError{"--line-width must be a width in mm above 0 and at most 100, such as 0.2, not \"" + v + "\""};
      o.line_width_mm = *mm;
    } else if (arg == "-j" || arg == "--jobs") {
      std::string v = platform::Utf16ToUtf8(value());
      const unsigned jobs = AllDigits(v, 4) ? static_cast<unsigned>(std::stoul(v)) : 0;
      if (jobs < 1 || jobs > kMaxJobs)
        throw UsageError{arg + " must be a whole number from 1 to " + std::to_string(kMaxJobs) + ", not \"" + v + "\""};
      o.jobs = jobs;
    } else if (arg == "--stats") {
      no_value();
      o.stats = true;
    } else if (arg == "--quiet" || arg == "-q") {
      no_value();
      o.quiet = true;
    } else if (arg == "--progress" || arg == "--no-progress") {
      no_value();
      o.progress = arg == "--progress" ? ProgressMode::On : ProgressMode::Off;
    } else if (arg == "--help" || arg == "-h" || arg == "/?") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else {
      add_input(i);
    }
  }
  if (o.help || o.version) return o;
  if (o.inputs.empty()) throw UsageError{"no input file given"};
  if (o.line_width_mm && !o.preview) throw UsageError{"--line-width is for the preview; give --preview as well"};
  return o;
}

}  // namespace cli
