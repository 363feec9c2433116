#include "cli/convert.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "platform/filenames.h"
#include "platform/picture.h"
#include "platform/stringlist.h"

namespace cli {

using platform::U;
using platform::UString;

namespace {

const char kUsage[] =
    "Usage: vesmark-convert INPUT.bmp [-o OUTPUT.pcb] [--pitch N] [--format 4.30|4.40] [--layout]\n"
    "                       [--no-vertical-segments] [--elongate none|necessary|all] [--quiet]\n"
    "                       [--help] [--version]\n";

const char kHelp[] =
    "Converts a Windows bitmap into a Quorvix PCB file: the dark pixels (red + green + blue\n"
    "at most 480) are hatched with horizontal line segments, row by row.\n"
    "\n"
    "  -o, --output FILE        the PCB file to write (default: INPUT with the extension .pcb)\n"
    "  --pitch N                line spacing in board units of 0.0254 mm, 1 to 10 (default 1)\n"
    "  --format 4.30|4.40       file format version: layers 13 and 15, or 21 and 23 (default 4.40)\n"
    "  --layout                 write a board layout instead of a library component\n"
    "  --no-vertical-segments   do not join one-pixel-wide parts to the next row\n"
    "  --elongate none|necessary|all\n"
    "                           lengthen by one board unit, at pitch 2 and more, the segments of\n"
    "                           single pixels (necessary, the default) or all horizontal segments\n"
    "  --quiet                  print nothing on success\n"
    "  --help                   show this text\n"
    "  --version                show the version\n"
    "\n"
    "Exit status: 0 success, 1 conversion failed, 2 bad command line.\n";

struct UsageError {
  std::string message;
};

struct Options {
  std::optional<UString> input;
  std::optional<UString> output;
  conversion::ConversionSettings settings;
  bool quiet = false;
  bool help = false;
  bool version = false;
};

Options Parse(const std::vector<UString>& args) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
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
      if (o.output) throw UsageError{"only one output file may be given"};
      o.output = value();
    } else if (arg == "--pitch") {
      std::string v = platform::Utf16ToUtf8(value());
      int pitch = 0;
      bool digits = !v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos;
      if (digits) pitch = std::stoi(v);
      if (!digits || pitch < 1 || pitch > 10) throw UsageError{"--pitch must be a whole number from 1 to 10, not \"" + v + "\""};
      o.settings.Scale = pitch;
    } else if (arg == "--format") {
      std::string v = platform::Utf16ToUtf8(value());
      if (v == "4.30") o.settings.FileFormatIndex = 0;
      else if (v == "4.40") o.settings.FileFormatIndex = 1;
      else throw UsageError{"--format must be 4.30 or 4.40, not \"" + v + "\""};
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
    } else if (arg == "--quiet" || arg == "-q") {
      no_value();
      o.quiet = true;
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else if (arg == "--version") {
      o.version = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw UsageError{"unknown option " + arg};
    } else {
      if (o.input) throw UsageError{"only one input file may be given"};
      o.input = args[i];
    }
  }
  if (!o.help && !o.version && !o.input) throw UsageError{"no input file given"};
  return o;
}

const char* KindName(platform::PictureKind kind) {
  switch (kind) {
    case platform::PictureKind::Metafile: return "a metafile";
    case platform::PictureKind::Icon: return "an icon";
    case platform::PictureKind::Tiff: return "a TIFF image";
    default: return "not a bitmap";
  }
}

std::string Mm(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  return buffer;
}

}  // namespace

ConvertResult ConvertFile(const UString& input, const UString& output, const conversion::ConversionSettings& settings) {
  UString ext = platform::ExtractFileExt(input);
  if (!ext.empty()) ext.erase(0, 1);
  platform::PictureKind kind = platform::KindForExtension(ext);
  if (kind != platform::PictureKind::Bitmap) {
    platform::Picture picture = platform::LoadPictureFromFile(input);
    throw platform::Exception(U(std::string("The file \"") + platform::Utf16ToUtf8(input) + "\" is " +
                                KindName(picture.Kind()) + ", not a bitmap; only bitmaps can be converted"));
  }
  conversion::DarkMaskBuilder builder;
  platform::DecodeBitmapFile(input, builder, platform::kMaxMaskPixels);
  const conversion::DarkMask& mask = builder.Mask();

  platform::StringList list;
  conversion::PcbLinesResult lines = conversion::BuildPcbLines(mask, settings, output, list);
  list.SaveToFile(output);

  ConvertResult result;
  result.Segments = lines.Segments;
  const double pitch_mm = settings.Scale * 0.0254;
  result.WidthMm = mask.Width() * pitch_mm;
  result.HeightMm = mask.Height() * pitch_mm;
  return result;
}

int Run(const std::vector<UString>& args, std::ostream& out, std::ostream& err) {
  Options o;
  try {
    o = Parse(args);
  } catch (const UsageError& e) {
    err << "vesmark-convert: " << e.message << "\n" << kUsage << "Try 'vesmark-convert --help' for more.\n";
    return kExitUsage;
  }
  if (o.help) {
    out << kUsage << "\n" << kHelp;
    return kExitOk;
  }
  if (o.version) {
    out << "vesmark-convert 0.94.0\n";
    return kExitOk;
  }
  const UString output = o.output ? *o.output : platform::ChangeFileExt(*o.input, u".pcb");
  try {
    ConvertResult r = ConvertFile(*o.input, output, o.settings);
    if (!o.quiet) {
      out << "Wrote " << r.Segments << (r.Segments == 1 ? " segment" : " segments") << ", board " << Mm(r.WidthMm)
          << " by " << Mm(r.HeightMm) << " mm, to " << platform::Utf16ToUtf8(output) << "\n";
    }
    return kExitOk;
  } catch (const platform::Exception& e) {
    UString message = e.Message();
    if (!e.Detail().empty()) message += U(" (" + e.Detail() + ")");
    err << "vesmark-convert: " << platform::Utf16ToUtf8(platform::WithFullStop(message)) << "\n";
  } catch (const std::bad_alloc&) {
    err << "vesmark-convert: Out of memory.\n";
  }
  return kExitFailed;
}

}  // namespace cli
