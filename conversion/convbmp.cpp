#include "conversion/convbmp.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/errors.h"

namespace conversion {

using platform::UString;

const char* const kHeaderLines[10] = {
    "Quorvix PCB file - Bitmap to Quorvix PCB File Conversion Utility, version 0.94.0",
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

DarkMask::DarkMask(int32_t width, int32_t height)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      words_per_row_((static_cast<size_t>(width_) + 63) / 64),
      bits_(words_per_row_ * static_cast<size_t>(height_), 0) {}

void DarkMask::SetRow(int32_t row, const TColor* colors) {
  uint64_t* out = Row(row);
  int32_t x = 0;
  for (size_t w = 0; w < words_per_row_; ++w) {
    uint64_t bits = 0;
    int32_t n = width_ - x < 64 ? width_ - x : 64;
    for (int32_t b = 0; b < n; ++b) bits |= uint64_t{IsDarkColor(colors[x + b])} << b;
    out[w] = bits;
    x += n;
  }
}

DarkMask DarkMask::FromPicture(const platform::Picture& picture) {
  if (picture.IsEmptyBitmap()) return DarkMask();
  DarkMask mask(picture.Width(), picture.Height());
  for (int32_t y = 0; y < picture.Height(); ++y) mask.SetRow(y, picture.Row(y));
  return mask;
}

namespace {

// Both return the row's bit count (a multiple of 64) when nothing is found.
int64_t NextSet(const uint64_t* row, size_t words, int64_t x) {
  size_t i = static_cast<size_t>(x >> 6);
  if (i >= words) return static_cast<int64_t>(words) * 64;
  uint64_t w = row[i] & (~uint64_t{0} << (x & 63));
  while (w == 0) {
    if (++i >= words) return static_cast<int64_t>(words) * 64;
    w = row[i];
  }
  return static_cast<int64_t>(i) * 64 + std::countr_zero(w);
}

int64_t NextClear(const uint64_t* row, size_t words, int64_t x) {
  size_t i = static_cast<size_t>(x >> 6);
  if (i >= words) return static_cast<int64_t>(words) * 64;
  uint64_t w = ~row[i] & (~uint64_t{0} << (x & 63));
  while (w == 0) {
    if (++i >= words) return static_cast<int64_t>(words) * 64;
    w = ~row[i];
  }
  return static_cast<int64_t>(i) * 64 + std::countr_zero(w);
}

char* PutInt(char* p, int32_t v) { return std::to_chars(p, p + 11, v).ptr; }

}  // namespace

void ConversionRun::AddSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  int32_t elongation = 0;
  if (y1 == y2 && settings_.Scale > 1 && (settings_.ElongateAll || (settings_.ElongateWhereNecessary && x1 == x2)))
    elongation = 1;
  if (x1 == x2 && y1 == y2 && elongation == 0) return;  // zero length: the design system rejects it

  // "      (%d %d %d %d %d %d)"
  char* const line = L.BeginLine(8 + 6 * 12);
  char* p = line;
  std::memcpy(p, "      (", 7);
  p += 7;
  p = PutInt(p, PixelToX(x1));
  *p++ = ' ';
  p = PutInt(p, PixelToY(y1));
  *p++ = ' ';
  p = PutInt(p, PixelToX(x2) + elongation);
  *p++ = ' ';
  p = PutInt(p, PixelToY(y2));
  std::memcpy(p, " 0 ", 3);
  p += 3;
  p = PutInt(p, max_layer_);
  *p++ = ')';
  L.EndLine(p);
  ++segments_;
  if (observer_) {
    const SegmentKind kind = y1 == y2 ? (x1 != x2 ? SegmentKind::HorizontalRun : SegmentKind::ElongatedSinglePixel)
                                      : (x1 == x2 ? SegmentKind::VerticalJoin : SegmentKind::DiagonalJoin);
    observer_->Record({kind, x1, y1, x2, y2, PixelToX(x1), PixelToY(y1), PixelToX(x2) + elongation, PixelToY(y2)});
  }
}

void ConversionRun::HatchSinglePixel(int32_t p, int32_t y) {
  bool joined_down = false;
  bool dark_above = false;
  if (settings_.VerticalSegments) {
    if (IsDarkPixel(p, y + 1)) {
      AddSegment(p, y, p, y + 1);
      joined_down = true;
    } else if (IsDarkPixel(p + 1, y + 1)) {
      AddSegment(p, y, p + 1, y + 1);
      joined_down = true;
    } else if (IsDarkPixel(p - 1, y + 1)) {
      AddSegment(p, y, p - 1, y + 1);
      joined_down = true;
    }
    // Upward joins go only to runs: a single pixel above joins down by itself.
    if (IsDarkRunPixel(p, y - 1))
      AddSegment(p, y, p, y - 1);
    else if (IsDarkRunPixel(p + 1, y - 1))
      AddSegment(p, y, p + 1, y - 1);
    else if (IsDarkRunPixel(p - 1, y - 1))
      AddSegment(p, y, p - 1, y - 1);
    dark_above = IsDarkPixel(p, y - 1) || IsDarkPixel(p + 1, y - 1) || IsDarkPixel(p - 1, y - 1);
  }
  if (!settings_.VerticalSegments || (!joined_down && !dark_above)) AddSegment(p, y, p, y);
}

void ConversionRun::HatchRows() {
  const int32_t height = mask_.Height();
  for (int32_t y = 0; y < height; ++y) {
    const int64_t width = mask_.Width();
    const uint64_t* row = mask_.Row(y);
    const size_t words = mask_.WordsPerRow();
    int64_t x = 0;
    // The runs of the row, left to right: each ends at the first light
    // position after it, or at the right edge.
    while (true) {
      const int64_t s = NextSet(row, words, x);
      if (s >= width) break;
      int64_t e = NextClear(row, words, s) - 1;
      if (e >= width) e = width - 1;
      if (s < e)
        AddSegment(static_cast<int32_t>(s), y, static_cast<int32_t>(e), y);
      else
        HatchSinglePixel(static_cast<int32_t>(s), y);
      x = e + 1;
    }
  }
}

UString ComponentName(const UString& output_path, platform::PathRules rules) {
  UString name = platform::FirstChars(platform::ChangeFileExt(platform::ExtractFileName(output_path, rules), u"", rules), 32);
  for (char16_t& c : name)
    if (c == u'"' || c < 0x20 || c == 0x7F) c = u'_';
  return name;
}

namespace {
// "    ("%s" %d %d %d %d %d %d)"
UString NameRecord(const UString& name, int32_t x, int32_t y, int layer) {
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
  // The largest coordinates: X of the right edge plus the elongation, and Y
  // of the top row. Refuse before anything is written rather than wrap.
  const int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t max_x = (mask.Width() > 0 ? int64_t{mask.Width()} - 1 : 0) * settings.Scale + 1000 + 1;
  const int64_t max_y = int64_t{mask.Height()} * settings.Scale + 1000;
  if (max_x > kMax || max_y > kMax || settings.Scale < 1)
    throw platform::EConversionError(
        u"The picture is too large for board coordinates at this line spacing");

  PcbLinesResult result;
  result.MaxLayer = MaxLayerFor(settings.FileFormatIndex);
  for (const char* line : kHeaderLines) L.AddAscii(line);
  ConversionRun run(mask, settings, result.MaxLayer, L, observer);
  if (settings.ConvertToComponent) {
    L.AddAscii("Components (");
    L.AddAscii("  (0 0");
    for (int i = 0; i < 3; ++i) {
      L.Add(NameRecord(ComponentName(output_path, rules), run.PixelToX(mask.Width() / 2),
                       run.PixelToY(mask.Height() / 2), result.MaxLayer - 2));
    }
  } else {
    L.AddAscii("Layout (");
  }
  L.AddAscii("    Lines (");
  run.HatchRows();
  L.AddAscii("    )");
  if (settings.ConvertToComponent) L.AddAscii("  )");
  L.AddAscii(")");
  result.Segments = run.SegmentCount();
  return result;
}

}  // namespace conversion
