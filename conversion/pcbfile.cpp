/*
 * Assembles the text of a board file as a list of lines, with the drawing itself supplied by a
 * callback. The two overloads that take a mask lead to the last one, wrapping the row hatching as
 * that callback; other drawings can pass their own. The last overload checks the coordinate range
 * first, then appends header, opening lines, records and closing parentheses in file order, so
 * nothing may be added to the list out of turn.
 */
#include "conversion/pcbfile.h"

#include <limits>
#include <string>

#include "generated/version.h"
#include "platform/errors.h"

namespace conversion {

using platform::UString;

// Parentheses balance across entries, not within each: the outer one opened after Setup is closed
// by the lone ")" in the ninth entry.
const char* const kHeaderLines[10] = {
    ("Quorvix PCB file - Bitmap to Quorvix PCB File Conversion Utility, version " VESMARK_VERSION),
    "",
    "Setup ((4 40 98 2000)",
    "  (50 5491 6800 6291 3300 0 0 7500 11500 9 14 9 14 21 100 63 2 1 1 60 50 50 2)",
    "  ((50 0 1 1 100 1 1 0 1 1)",
    "    (10 30 32 30 10 32 40 0 0 2 20)",
    "    (10 10 15 10 10 15 50 0 0 0 20)",
    "  )",
    ")",
    "Dimensions (0)",
};

UString DefaultOutputPath(const UString& picture_path, platform::PathRules rules) {
  return platform::ChangeFileExt(picture_path, u".pcb", rules);
}

UString ComponentName(const UString& output_path, platform::PathRules rules) {
  // The extension goes before the cut, so it takes up none of the 32 units; the replacements below
  // are one for one and keep that length.
  UString name = platform::FirstChars(platform::ChangeFileExt(platform::ExtractFileName(output_path, rules), u"", rules), 32);
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t& c = name[i];
    if (c == u'"' || c < 0x20 || c == 0x7F) c = u'_';
    // A unit that is no character (a byte of a Linux name that is not UTF-8,
    // half of a pair cut at 32 units) is what the code page cannot hold:
    // "?", as Windows' conversion writes for it.
    else if (platform::IsLoneSurrogate(name, i)) c = u'?';
  }
  return name;
}

namespace {
// "    ("%s" %d %d %d %d %d %d)"
UString NameRecord(const UString& name, int32_t x, int32_t y, int layer) {
  // Each number brings its own leading space, so name "logo" at 1000, 2000 on layer 13 gives
  // ("logo" 1000 2000 0 0 0 13) after the indent.
  std::string numbers;
  for (int32_t v : {x, y, 0, 0, 0, static_cast<int32_t>(layer)}) {
    numbers += ' ';
    numbers += std::to_string(v);
  }
  return u"    (\"" + name + u"\"" + platform::U(numbers) + u")";
}
}  // namespace

PcbLinesResult BuildPcbLines(const DarkMask& mask, const ConversionSettings& settings, const UString& output_path,
                             platform::StringList& L, platform::PathRules rules, SegmentObserver* observer) {
  return BuildPcbLines(mask, settings, settings.SegmentLayer(), output_path, L, rules, observer);
}

PcbLinesResult BuildPcbLines(const DarkMask& mask, const ConversionSettings& settings, int segment_layer,
                             const UString& output_path, platform::StringList& L, platform::PathRules rules,
                             SegmentObserver* observer) {
  return BuildPcbLines(mask.Width(), mask.Height(), settings, segment_layer, output_path, L, rules,
                       [&](platform::StringList& list, int layer) {
                         // Capturing by reference is sound because the callback is run before this
                         // call returns.
                         ConversionRun run(mask, settings, layer, list, observer);
                         run.HatchRows();
                         return run.SegmentCount();
                       });
}

PcbLinesResult BuildPcbLines(int32_t width, int32_t height, const ConversionSettings& settings, int segment_layer,
                             const UString& output_path, platform::StringList& L, platform::PathRules rules,
                             const LinesWriter& lines) {
  // The largest coordinates: X of the right edge plus the elongation, and Y
  // of the top row. Refuse before anything is written rather than wrap.
  const int64_t kMax = std::numeric_limits<int32_t>::max();
  const BoardMap map(settings.Scale, height);
  // An empty picture is measured as if it had column 0, and the sums stay in 64 bits until they
  // are compared.
  const int64_t max_x = map.X64(width > 0 ? width - 1 : 0) + 1;
  const int64_t max_y = map.Y64(0);
  if (max_x > kMax || max_y > kMax || settings.Scale < 1)
    throw platform::EConversionError(
        u"The picture is too large for board coordinates at this line spacing");

  PcbLinesResult result;
  for (const char* line : kHeaderLines) L.AddAscii(line);
  if (settings.ConvertToComponent) {
    L.AddAscii("Components (");
    L.AddAscii("  (0 0");
    // The three records are identical; segment layer 23 puts them on 21, and 15 on 13.
    for (int i = 0; i < 3; ++i) {
      L.Add(NameRecord(ComponentName(output_path, rules), map.X(width / 2), map.Y(height / 2),
                       NameLayer(segment_layer)));
    }
  } else {
    L.AddAscii("Layout (");
  }
  L.AddAscii("    Lines (");
  // The writer appends straight into the open Lines section, and its return value is taken as the
  // count without checking it against the list.
  result.Segments = lines(L, segment_layer);
  L.AddAscii("    )");
  // Only a component has the extra "(0 0" level to close; the last parenthesis ends Components or
  // Layout alike.
  if (settings.ConvertToComponent) L.AddAscii("  )");
  L.AddAscii(")");
  return result;
}

}  // namespace conversion
