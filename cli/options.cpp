/*
 * Turns the command line's arguments into Options and writes the usage and help texts, both from
 * one table of rows. ParseOptions looks an argument up in the table, finds its value and calls the
 * row's function, which checks the value and stores it, or throws a UsageError that holds the
 * message. UsageText and HelpText walk the same table, so a new row is parsed and documented
 * together. A row's function sees only what the arguments before it have set; what depends on the
 * whole line is checked after the last argument.
 */
#include "cli/options.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "conversion/boardmap.h"

namespace cli {

using platform::U;
using platform::UString;

namespace {

// --- Values, read without the locale.

bool AllDigits(const std::string& v, size_t max_digits) {
  // Stricter than std::stoull, which would also take leading blanks and a sign. The length limit
  // counts leading zeros too, so "0480" is too long where three digits are allowed.
  return !v.empty() && v.size() <= max_digits && v.find_first_not_of("0123456789") == std::string::npos;
}

// A whole number of at most `max_digits` digits, or nothing.
std::optional<uint64_t> WholeNumber(const std::string& v, size_t max_digits) {
  if (!AllDigits(v, max_digits)) return std::nullopt;
  // Cannot throw: only digits get here, and the callers allow at most 9 of them.
  return std::stoull(v);
}

// A plain decimal number such as 20, 12.5 or .2, of at most 4 digits before
// the point and 6 after it, in millionths; nothing for anything else.
std::optional<uint64_t> Millionths(const std::string& v) {
  const size_t point = v.find('.');
  // Without a point, `point` is npos and this takes the whole text.
  const std::string whole = v.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : v.substr(point + 1);
  // Digits must follow a point: "20." and "." are refused, ".2" is not.
  if ((whole.empty() && fraction.empty()) || (point != std::string::npos && fraction.empty())) return std::nullopt;
  // A second point ends up in the fraction, where it is no digit, so "1.2.3" is refused here.
  if ((!whole.empty() && !AllDigits(whole, 4)) || (!fraction.empty() && !AllDigits(fraction, 6))) return std::nullopt;
  // Zeros on the right give the fraction its place value: "5" becomes 500000 and "05" becomes
  // 050000.
  fraction.resize(6, '0');
  // "12.5" gives 12 * 1000000 + 500000 = 12500000. The most is 9999999999, which needs more than
  // 32 bits. Where the value is in mm, the millionths are nanometres.
  return (whole.empty() ? 0 : std::stoull(whole)) * 1000000 + std::stoull(fraction);
}

std::string Quoted(const std::string& v) { return "\"" + v + "\""; }

// --- What the help says of the pitches and formats, from their table.

using conversion::BoardMap;

std::string PitchRange() {
  return std::to_string(conversion::kMinPitch) + " to " + std::to_string(conversion::kMaxPitch);
}

// Nanometres as mm with at most 4 decimals (cut, not rounded), e.g. 0.0127mm.
std::string MmText(uint64_t nanometres) {
  // Adding 10000 keeps the leading zeros that to_string would drop: 25400 nm gives 254, then
  // "10254", and without its first digit "0254".
  std::string fraction = std::to_string(nanometres % 1000000 / 100 + 10000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // With every zero cut the point goes too: 2000000 nm is "2mm".
  return std::to_string(nanometres / 1000000) + (fraction.empty() ? "" : "." + fraction) + "mm";
}

// Lengths round to the nearest board unit, halves up.
constexpr uint64_t kHalfUnit = uint64_t{BoardMap::kNanometresPerUnit} / 2;

// "4.30|4.40", or with " or " between them
std::string FormatChoices(const std::string& between = "|") {
  std::string out;
  for (const conversion::FileFormat& f : conversion::kFileFormats) out += (out.empty() ? "" : between) + f.Name;
  return out;
}

// "layers 13 and 15, or 21 and 23 (default 4.40)"
std::string FormatLayers() {
  std::string out = "layers ";
  for (const conversion::FileFormat& f : conversion::kFileFormats) {
    // The first format is known by its address, so f has to stay a reference; a copy would never
    // match and the text would begin with ", or ".
    if (&f != &conversion::kFileFormats[0]) out += ", or ";
    out += std::to_string(f.NameLayer()) + " and " + std::to_string(f.SegmentLayer);
  }
  return out + " (default " + conversion::kFileFormats[conversion::kDefaultFileFormat].Name + ")";
}

// --- The options, one row each.

// What a row does with its value: `text` is the value as UTF-8 and `value`
// as given, which keeps a file name the system holds as it is (empty for a
// row that takes none); `name` is the spelling given.
struct Value {
  UString value;
  std::string text;
};
using Apply = void (*)(Options& o, const std::string& name, const Value& value);

// One entry of --help: the left column and its text, lines separated by "\n".
struct HelpEntry {
  std::string label;
  std::string text;
};

// Rows are shown in the usage and the help in the order of the table. The function is a plain
// pointer, so a row keeps no state of its own: whatever it must remember between arguments goes
// into Options.
struct Row {
  std::vector<std::string_view> names;  // every spelling; the long ones also take "--name=value"
  bool takes_value;
  // Empty for --height and --dpi, since the part of --width already shows them as its
  // alternatives.
  std::string usage;  // its part of the usage line; empty: none
  // One row may have several entries, as --pitch has for its two kinds of value.
  std::vector<HelpEntry> help;
  Apply apply;
};

// Pixels stands for no size asked for yet. Any other mode is refused whatever the new one is, so
// giving --width twice fails just as --width with --height does.
void SetSize(Options& o, SizeRequest::Mode mode) {
  if (o.size.mode != SizeRequest::Mode::Pixels)
    throw UsageError{"only one of --width, --height and --dpi may be given: the other side keeps the picture's "
                     "proportions"};
  o.size.mode = mode;
}

// Serves both --width and --height and tells them apart by `name`, which ParseOptions passes
// without any "=value".
void Length(Options& o, const std::string& name, const Value& value) {
  const std::string& v = value.text;
  const std::optional<uint64_t> n = Millionths(v);
  // Zero is asked for separately because Millionths reads "0" and "0.000000" as valid numbers.
  if (!n || *n == 0)
    throw UsageError{name + " must be a length in mm above 0 and below 10000, such as 20 or 12.5, not " + Quoted(v)};
  // Comes before the length is stored, so a second size option throws and leaves the first one's
  // length alone.
  SetSize(o, name == "--width" ? SizeRequest::Mode::Width : SizeRequest::Mode::Height);
  o.size.nanometres = *n;
}

// Built on the first call and kept until the program ends, so the pointers that Find returns stay
// good. The names are views of string literals, which last as long.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {{"-o", "--output"}, true, "[-o OUTPUT.pcb|FOLDER]",
       {{"-o, --output FILE",
         "the PCB file to write (default: INPUT with the extension .pcb);\n"
         "with several inputs, or when FILE is a folder or ends in a\n"
         "delimiter (out/), the folder to write into, each file named\n"
         "after its input with the extension .pcb; with several inputs,\n"
         "or that final delimiter, a missing folder is made first"}},
       [](Options& o, const std::string& name, const Value& value) {
         // A second output is an error rather than a replacement, unlike options such as --pitch,
         // where the last one given counts.
         if (o.output) throw UsageError{"only one output may be given"};
         // An empty value does arrive here, from "--output=" or from an empty argument after -o.
         if (value.text.empty()) throw UsageError{name + " needs a file or folder name"};
         o.output = value.value;
       }},
      {{"--pitch"}, true, "[--pitch N|MMmm]",
       {{"--pitch N", "line spacing in board units of 0.0254 mm, " + PitchRange() + " (default " +
                          std::to_string(conversion::kDefaultPitch) + ")"},
        {"--pitch MMmm",
         "the same in mm, such as 0.15mm: the nearest whole board units\n"
         "(0.15mm is 6, 0.1524 mm), said in the success line. For\n"
         "silkscreen, give the board maker's minimum line width, and set\n"
         "the width of the file's lines in the design system to the pitch"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         // A bare "mm" has no number before it; it falls through to the whole number below and is
         // refused there.
         if (v.size() > 2 && v.compare(v.size() - 2, 2, "mm") == 0) {
           const std::optional<uint64_t> nanometres = Millionths(v.substr(0, v.size() - 2));
           constexpr uint64_t kUnit = uint64_t{BoardMap::kNanometresPerUnit};
           // 0.15mm is 150000 nm; with half a unit, 12700, added that is 162700, and divided by
           // 25400 it gives 6. 0.1651mm is exactly 6.5 units and gives 7. An unreadable number
           // gives 0 here and is refused by the next test.
           const uint64_t units = nanometres ? (*nanometres + kHalfUnit) / kUnit : 0;
           if (!nanometres || units < uint64_t{conversion::kMinPitch} || units > uint64_t{conversion::kMaxPitch})
             throw UsageError{"--pitch in mm must come to " + PitchRange() + " board units of 0.0254 mm (" +
                              MmText(conversion::kMinPitch * kUnit - kHalfUnit) + " to " +
                              MmText(conversion::kMaxPitch * kUnit + kHalfUnit - 1) + "), not " + Quoted(v)};
           o.settings.Scale = static_cast<int>(units);
           o.pitch_in_mm = true;
           return;
         }
         // Two digits are the most read here, so a kMaxPitch above 99 would need a higher limit in
         // this call.
         const std::optional<uint64_t> pitch = WholeNumber(v, 2);
         using conversion::kMaxPitch, conversion::kMinPitch;
         if (!pitch || *pitch < uint64_t{kMinPitch} || *pitch > uint64_t{kMaxPitch})
           throw UsageError{"--pitch must be a whole number from " + std::to_string(kMinPitch) + " to " +
                            std::to_string(kMaxPitch) + ", or a length in mm such as 0.15mm, not " + Quoted(v)};
         o.settings.Scale = static_cast<int>(*pitch);
         // Reset because a later --pitch replaces an earlier one: "--pitch 0.15mm --pitch 8" is
         // not a pitch in mm.
         o.pitch_in_mm = false;
       }},
      {{"--format"}, true, "[--format " + FormatChoices() + "]",
       {{"--format " + FormatChoices(), "file format version: " + FormatLayers()}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         const int index = conversion::FileFormatIndexOf(v);
         // A negative index is the table's answer for a name it does not hold.
         if (index < 0)
           throw UsageError{"--format must be " + FormatChoices(" or ") + ", not " + Quoted(v)};
         o.settings.FileFormatIndex = index;
       }},
      {{"--layout"}, false, "[--layout]",
       {{"--layout", "write a board layout instead of a library component"}},
       [](Options& o, const std::string&, const Value&) { o.settings.ConvertToComponent = false; }},
      {{"--no-vertical-segments"}, false, "[--no-vertical-segments]",
       {{"--no-vertical-segments", "do not join one-pixel-wide parts to the next row"}},
       [](Options& o, const std::string&, const Value&) { o.settings.VerticalSegments = false; }},
      {{"--elongate"}, true, "[--elongate none|necessary|all]",
       {{"--elongate none|necessary|all",
         "lengthen by one board unit, at pitch 2 and more, the segments of\n"
         "single pixels (necessary, the default) or all horizontal segments"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         if (v != "none" && v != "necessary" && v != "all")
           throw UsageError{"--elongate must be none, necessary or all, not " + Quoted(v)};
         // The last case can only be "none", as any other word was refused above.
         o.settings.SetElongation(v == "all"         ? conversion::Elongation::All
                                  : v == "necessary" ? conversion::Elongation::WhereNecessary
                                                     : conversion::Elongation::None);
       }},
      {{"--threshold"}, true, "[--threshold N|auto]",
       {{"--threshold N",
         "a pixel is dark when red + green + blue is at most N,\n"
         "0 to 765 (default 480)"},
        {"--threshold auto",
         "the picture's own tones choose N: the sum that parts its\n"
         "(opaque) pixels into the two most different classes (Otsu's\n"
         "method), said in the success line"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         // Set either way, so the last --threshold decides: a number after "auto" switches it off
         // again. "auto" after a number leaves that number in Limit, with auto_threshold telling
         // that it was not the last word.
         o.auto_threshold = v == "auto";
         if (o.auto_threshold) return;
         const std::optional<uint64_t> limit = WholeNumber(v, 3);
         // Three digits reach 999, so the upper limit has to be tested as well.
         if (!limit || *limit > image::DarkRule::kMaxLimit)
           throw UsageError{"--threshold must be a whole number from 0 to 765, or \"auto\", not " + Quoted(v)};
         o.motif.Limit = static_cast<int>(*limit);
       }},
      {{"--invert"}, false, "[--invert]",
       {{"--invert", "the light pixels are the motif (white-on-black artwork)"}},
       [](Options& o, const std::string&, const Value&) { o.motif.Invert = true; }},
      {{"--alpha", "--no-alpha"}, false, "[--alpha|--no-alpha]",
       {{"--alpha",
         "pixels less than half opaque are background, whatever their\n"
         "colour (the default for PNG, GIF and SVG; a BMP needs an alpha\n"
         "channel)"},
        {"--no-alpha",
         "ignore opacity: the colours alone decide (the default for BMP;\n"
         "an SVG is then taken as drawn on white)"}},
       [](Options& o, const std::string& name, const Value&) {
         const bool on = name == "--alpha";
         // The same spelling twice is harmless; only the opposite one is refused. With neither
         // given o.alpha stays empty, which is not the same as off: the default depends on the
         // picture's format.
         if (o.alpha && *o.alpha != on) throw UsageError{"--alpha and --no-alpha contradict each other"};
         o.alpha = on;
       }},
      {{"--width"}, true, "[--width MM|--height MM|--dpi N|--dpi file]",
       {{"--width MM",
         "resample the picture (draw an SVG) so that the board is MM wide,\n"
         "within one pitch; the height keeps the picture's proportions"}},
       Length},
      {{"--height"}, true, "", {{"--height MM", "the same for the height (not with --width)"}}, Length},
      {{"--dpi"}, true, "",
       {{"--dpi N",
         "the picture has N pixels an inch: resample it to that size (an\n"
         "SVG's own size counts as that many pixels an inch, not 96)"},
        {"--dpi file",
         "the same with the resolution the file stores (an SVG: its own\n"
         "size)"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         // Only the mode is set: the number is not known while the options are read.
         if (v == "file") return SetSize(o, SizeRequest::Mode::DpiFile);
         // Six digits, at most 999999, so the cast to 32 bits below loses nothing.
         const std::optional<uint64_t> dpi = WholeNumber(v, 6);
         if (!dpi || *dpi < 1)
           throw UsageError{"--dpi must be a whole number of pixels an inch from 1 up, or \"file\", not " + Quoted(v)};
         SetSize(o, SizeRequest::Mode::Dpi);
         o.size.dpi = static_cast<uint32_t>(*dpi);
       }},
      {{"--trim"}, false, "[--trim]",
       {{"--trim",
         "cut the picture to the motif's bounding box (after the dark\n"
         "test, transparency and --despeckle) before sizing it: the\n"
         "margins go, --width and --height size the motif itself, and\n"
         "the component's reference point is the centre of what is drawn"}},
       [](Options& o, const std::string&, const Value&) { o.trim = true; }},
      {{"--despeckle"}, true, "[--despeckle N]",
       {{"--despeckle N",
         "before hatching, remove every group of fewer than N motif\n"
         "pixels (pixels that touch, also at a corner, are one group)"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         // Nine digits, at most 999999999, still fit the 32 bits of o.despeckle.
         const std::optional<uint64_t> n = WholeNumber(v, 9);
         if (!n || *n < 1) throw UsageError{"--despeckle must be a whole number of pixels from 1 up, not " + Quoted(v)};
         o.despeckle = static_cast<uint32_t>(*n);
       }},
      {{"--outline"}, false, "[--outline]",
       {{"--outline",
         "draw the motif as a pen one pitch wide would: strokes along its\n"
         "edges, half a pitch inside them, rows inside those, and parts\n"
         "narrower than the pen along their middle; ends at any board unit,\n"
         "from the picture's full resolution (an enlarged picture's\n"
         "interpolated colours), on the same board as without it"}},
       [](Options& o, const std::string&, const Value&) { o.outline = true; }},
      {{"--preview"}, true, "[--preview FILE.svg|FOLDER]",
       {{"--preview FILE.svg",
         "also write a picture of the result for a web browser, with the\n"
         "board's size and a scale bar in mm: the motif's pixels in light\n"
         "grey, each segment as a line, and in red every motif pixel that\n"
         "no segment covers; a folder as for -o, each picture named after\n"
         "its input with the extension .svg"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         // Tested before the value, so a second --preview gets this message even when its name is
         // empty.
         if (o.preview) throw UsageError{"only one preview may be given"};
         if (v.empty()) throw UsageError{"--preview needs a file name"};
         o.preview = value.value;
       }},
      {{"--line-width"}, true, "[--line-width MM]",
       {{"--line-width MM", "width of the preview's lines in mm (default: the pitch)"}},
       [](Options& o, const std::string&, const Value& value) {
         const std::string& v = value.text;
         const std::optional<uint64_t> n = Millionths(v);
         // The limit is 100 mm in millionths. Comparing whole numbers keeps it exact: 100 passes
         // and 100.000001 does not.
         if (!n || *n == 0 || *n > 100000000)
           throw UsageError{"--line-width must be a width in mm above 0 and at most 100, such as 0.2, not " +
                            Quoted(v)};
         // Becomes a double only now, after the tests: "0.2" is 200000 here and 0.2 mm in the
         // options.
         o.line_width_mm = static_cast<double>(*n) / 1e6;
       }},
      {{"--stats"}, false, "[--stats]",
       {{"--stats",
         "after the success line, print the segments by kind, the motif's\n"
         "pixels and how many of them no segment covers, the board size\n"
         "and the file size, and what --trim, resampling and --despeckle did\n"
         "(also with --quiet)"}},
       [](Options& o, const std::string&, const Value&) { o.stats = true; }},
      {{"--quiet", "-q"}, false, "[--quiet]",
       {{"--quiet",
         "print nothing on success (the figures of --stats still print,\n"
         "and so does a batch's last line when a file failed)"}},
       [](Options& o, const std::string&, const Value&) { o.quiet = true; }},
      {{"--progress", "--no-progress"}, false, "[--progress|--no-progress]",
       {{"--progress, --no-progress",
         "show a status line on standard error while a batch runs (files\n"
         "done of all, failed so far, time elapsed, the file being\n"
         "converted), or never; by default it shows when standard error\n"
         "is a terminal, the batch has several inputs and --quiet is not\n"
         "given. It is rewritten in place and cleared before each message\n"
         "and at the end, so the lines that stay are those of a run\n"
         "without it"}},
       [](Options& o, const std::string& name, const Value&) {
         // The last of the two spellings wins, where --alpha and --no-alpha would contradict each
         // other. Without either, o.progress keeps its default.
         o.progress = name == "--progress" ? ProgressMode::On : ProgressMode::Off;
       }},
      {{"-j", "--jobs"}, true, "[-j N]",
       {{"-j, --jobs N",
         "convert up to N inputs of a batch at once, 1 to 1024 (default:\n"
         "the number of processors); the messages, the last line and\n"
         "the files are those of converting them one after the other.\n"
         "With one input, the processors its --outline may use (default:\n"
         "up to 8); the file is the same with any number"}},
       [](Options& o, const std::string& name, const Value& value) {
         const std::string& v = value.text;
         const std::optional<uint64_t> jobs = WholeNumber(v, 4);
         // Four digits reach 9999, hence the test against kMaxJobs. The message uses `name`, so it
         // says -j or --jobs as typed.
         if (!jobs || *jobs < 1 || *jobs > kMaxJobs)
           throw UsageError{name + " must be a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " +
                            Quoted(v)};
         o.jobs = static_cast<unsigned>(*jobs);
       }},
      {{"--help", "-h", "/?"}, false, "[--help]",
       {{"--help, -h, /?", "show this text"}},
       [](Options& o, const std::string&, const Value&) { o.help = true; }},
      {{"--version"}, false, "[--version]",
       {{"--version", "show the version"}},
       [](Options& o, const std::string&, const Value&) { o.version = true; }},
  };
  return rows;
}

// "--" is no row: it ends the options rather than setting one.
const HelpEntry kEndOfOptions = {"--",
                                     "the end of the options: each argument after it is an input,\n"
                                     "also one that begins with \"-\""};

// Stands first in the usage line; UsageText aligns the lines that follow under it.
const char kInputs[] = "INPUT.bmp|.png|.jpg|.gif|.svg...";

// Printed between the usage and the table's entries. Its lines are broken by hand, as nothing here
// wraps them, and HelpText adds the blank line after it.
const char kHelpBefore[] =
    "Most often: vesmark-convert logo.png --width 20 --pitch 6 --preview logo-preview.svg\n"
    "  writes logo.pcb, a component 20 mm wide with hatch lines 0.1524 mm apart (a common\n"
    "  silkscreen line width), and logo-preview.svg, a picture of it to open in a web browser.\n"
    "\n"
    "Converts pictures into Quorvix PCB files: the dark pixels (red + green + blue at most\n"
    "480) are hatched with horizontal line segments, row by row. It reads Windows bitmaps\n"
    "(BMP), PNG, JPEG, GIF and SVG (not the Windows build), each known by its content\n"
    "whatever its name; a JPEG is turned upright as its EXIF orientation says, a GIF gives\n"
    "its first frame, and an SVG is drawn at the board's grid from its own size (its width\n"
    "and height, px as 1/96 inch) or the size asked for; nothing an SVG refers to outside\n"
    "itself is read.\n";

// Printed last, after the entry for "--", and wrapped by hand as well.
const char kHelpAfter[] =
    "Several inputs are converted side by side (see --jobs) and reported in the order given; a\n"
    "file that fails is reported with its path and the others are still converted, and a last\n"
    "line counts converted and failed files. Two inputs that would write the same file: the\n"
    "later one fails.\n"
    "\n"
    "Notes on stderr (not with --quiet) tell when a result will likely disappoint: no segment\n"
    "at all (with what to try), very many segments, a motif that looks like white-on-black\n"
    "art, transparency that is ignored, margins that take more than a fifth of the --width or\n"
    "--height asked for (--trim cuts them); with --outline, parts of the motif narrower than\n"
    "the pen (they print wider than drawn) and gaps narrower than it (they close).\n"
    "\n"
    "On Windows, where the command prompt leaves wildcards to the program, an input with * or ?\n"
    "in its last part (*.bmp, scans\\page?.bmp) stands for the files it matches in that folder,\n"
    "in the order the folder lists them, each with the folder part as typed; one that matches\n"
    "nothing stays as it is and fails as a missing file. Put a name in double quotes (\"*.bmp\")\n"
    "to take it as it stands. Options and their values are never expanded.\n"
    "\n"
    "Exit status: 0 success, 1 a conversion failed, 2 bad command line (nothing converted).\n"
    "\n"
    "More: the manual page (man vesmark-convert), README.txt beside vesmark-convert.exe, and\n"
    "in the sources README.md (a quick start and a user guide) and docs/cli.md (every option\n"
    "with examples).\n";

// The help's left column is this wide; a longer label has its text on the
// lines below.
constexpr size_t kLabelColumns = 25;
// The usage line's continuation lines are indented to the first input and
// kept within this width.
constexpr size_t kUsageColumns = 104;

void AppendHelpEntry(std::string& out, const HelpEntry& e) {
  const std::string& label = e.label;
  // The two blanks before the label and the label's column together: the text starts after 27
  // characters on every line.
  const std::string indent(2 + kLabelColumns, ' ');
  out += "  " + label;
  // A label of 24 characters still has one blank before its text. "--progress, --no-progress" has
  // exactly 25, so its text starts on the next line instead of touching it.
  if (label.size() < kLabelColumns)
    out += std::string(kLabelColumns - label.size(), ' ');
  else
    out += "\n" + indent;
  for (const char c : e.text) {
    out += c;
    // The indent follows each line break at once, so a help text that ended in "\n" would leave a
    // line of blanks.
    if (c == '\n') out += indent;
  }
  out += '\n';
}

// Spellings must match in full, with no shortened forms. Null means that the name is no option,
// and the caller decides whether it is an input or a mistake. "/?" is found here like any other
// spelling, although it has no dash.
const Row* Find(const std::string& name) {
  for (const Row& row : Rows())
    if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) return &row;
  return nullptr;
}

}  // namespace

std::string UsageText() {
  const std::string start = "Usage: vesmark-convert ";
  std::string out = start + kInputs;
  // Where the current line begins in `out`, so that the width is measured by line and not over the
  // whole text.
  size_t line_start = 0;
  std::vector<std::string> parts;
  for (const Row& row : Rows())
    if (!row.usage.empty()) parts.push_back(row.usage);
  // Added by hand, since "--" has no row to take it from.
  parts.push_back("[--]");
  for (const std::string& part : parts) {
    // The 1 is the blank before the part. After 90 characters a part of 10 makes 101 and stays;
    // one of 14 makes 105, over 104, and moves to a new line. Parts are never split, so each
    // bracket stays whole.
    if (out.size() - line_start + 1 + part.size() > kUsageColumns) {
      out += "\n";
      // Taken after the line break but before the indent, so that the indent counts towards the
      // width.
      line_start = out.size();
      // One blank fewer than the length of `start`, because the part brings its own: 22 and 1 put
      // it under the first input, at 23.
      out += std::string(start.size() - 1, ' ');
    }
    out += " " + part;
  }
  return out + "\n";
}

// The usage comes first, then the introduction, the rows in table order, "--" and the closing
// text.
std::string HelpText() {
  std::string out = UsageText() + "\n" + kHelpBefore + "\n";
  for (const Row& row : Rows())
    for (const HelpEntry& e : row.help) AppendHelpEntry(out, e);
  AppendHelpEntry(out, kEndOfOptions);
  return out + "\n" + kHelpAfter;
}

// Reads the arguments from left to right and throws at the first mistake. Without `expand` an
// input is taken as given; with it, an input may become several.
Options ParseOptions(const std::vector<UString>& args, const InputExpander& expand) {
  Options o;
  // Takes the argument's index, not its text, because `expand` is asked by index: whoever supplies
  // it can then look up more about the argument than its text. The indexes in `args` must
  // therefore match those the expander knows.
  auto add_input = [&](size_t i) {
    if (!expand) {
      o.inputs.push_back(args[i]);
      return;
    }
    // The names go in where the argument stood, so the order of the inputs stays that of the
    // command line.
    for (UString& input : expand(i)) o.inputs.push_back(std::move(input));
  };
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    // After "--" every argument is an input, also one that begins with "-".
    if (options_ended) {
      add_input(i);
      continue;
    }
    // Not reached for an argument that an option has taken as its value: in "-o --" the dashes are
    // the output's name.
    if (args[i] == u"--") {
      options_ended = true;
      continue;
    }
    UString given = args[i];
    std::optional<UString> inline_value;
    // Only long spellings are split at "=". "-o=x" stays whole, matches no row and is refused as
    // an unknown option.
    if (given.rfind(u"--", 0) == 0) {
      // The first "=" parts name and value, so "--output=a=b.pcb" gives the value "a=b.pcb".
      const size_t eq = given.find(u'=');
      if (eq != UString::npos) {
        // "--output=" gives an empty value, which is still a value: the argument after it is not
        // taken in its place.
        inline_value = given.substr(eq + 1);
        given.resize(eq);
      }
    }
    const std::string arg = platform::Utf16ToUtf8(given);
    const Row* row = Find(arg);
    if (!row) {
      // A single "-" is an input, and so is a name that begins with "/", such as a full path. Only
      // a longer argument with a dash in front counts as a mistyped option.
      if (arg.size() > 1 && arg[0] == '-') throw UsageError{"unknown option " + arg};
      add_input(i);
      continue;
    }
    Value value;
    // A value after "=" comes first; otherwise the next argument is taken, whatever it looks like,
    // and ++i keeps the loop from reading it again as an input or option. "-o --quiet" thus names
    // the output "--quiet".
    if (row->takes_value) {
      if (inline_value)
        value.value = *inline_value;
      else if (i + 1 < args.size())
        value.value = args[++i];
      else
        throw UsageError{"option " + arg + " needs a value"};
      // Made from the final value, in whichever way it was given; the rows check this text, while
      // file names are kept from value.value.
      value.text = platform::Utf16ToUtf8(value.value);
    } else if (inline_value) {
      // Refuses "--quiet=1", and "--quiet=" too, rather than dropping what was typed.
      throw UsageError{"option " + arg + " takes no value"};
    }
    row->apply(o, arg, value);
  }
  // Asked after the loop, so a mistake anywhere on the line is still reported, but --help and
  // --version need no input.
  if (o.help || o.version) return o;
  if (o.inputs.empty()) throw UsageError{"no input file given"};
  // Cannot be checked in the row of --line-width, as --preview may come after it.
  if (o.line_width_mm && !o.preview) throw UsageError{"--line-width is for the preview; give --preview as well"};
  return o;
}

}  // namespace cli
