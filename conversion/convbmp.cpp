#include "conversion/convbmp.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#include "platform/errors.h"
#include "platform/rowkernels.h"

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

void DarkMask::SetRow(int32_t row, const TColor* colours, platform::DarkRule rule) {
  platform::DarkBitsOfColours(colours, static_cast<size_t>(width_), rule, Row(row));
}

namespace {
// Sets bits begin <= x < end of a row of words.
void SetBits(uint64_t* bits, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  size_t first = begin >> 6, last = (end - 1) >> 6;
  const uint64_t head = ~uint64_t{0} << (begin & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - ((end - 1) & 63));
  if (first == last) {
    bits[first] |= head & tail;
    return;
  }
  bits[first] |= head;
  for (size_t i = first + 1; i < last; ++i) bits[i] = ~uint64_t{0};
  bits[last] |= tail;
}
}  // namespace

DarkMask DarkMask::FromPicture(const platform::Picture& picture) {
  if (picture.IsEmptyBitmap()) return DarkMask();
  DarkMask mask(picture.Width(), picture.Height());
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const platform::Picture::StoredRow row = picture.Stored(y);
    if (row.colours) {
      mask.SetRow(y, row.colours);
      continue;
    }
    // A run of a dark colour sets its bits a word at a time.
    uint64_t* bits = mask.Row(y);
    uint32_t begin = 0;
    for (size_t i = 0; i < row.run_count; ++i) {
      const uint32_t end = row.runs[2 * i];
      if (IsDarkColor(row.runs[2 * i + 1])) SetBits(bits, begin, end);
      begin = end;
    }
  }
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

// Room one segment record needs in the list: the opening, four numbers of
// at most 11 characters with their blanks, the type, the layer and ")".
constexpr size_t kRecordRoom = 8 + 6 * 12;

// The decimal texts of the board coordinates of all columns or rows:
// value(i) = first + i * step. Numbers of up to 8 digits (every picture the
// window program can hold, and most others) come from a table of 9 bytes a
// number; larger ones, and those of a picture of more than kMaxTabled
// columns or rows (whose table would outgrow the mask), are formatted when
// they are written.
class NumberTexts {
 public:
  static constexpr int64_t kMaxTabled = int64_t{1} << 19;

  NumberTexts(int64_t first, int64_t step, int64_t count) : first_(first), step_(step) {
    const int64_t last = count > 0 ? first + (count - 1) * step : first;
    tabled_ = count > 0 && count <= kMaxTabled && first >= 0 && last >= 0 && first < 100000000 && last < 100000000;
    if (!tabled_) return;
    text_.resize(static_cast<size_t>(count));
    length_.resize(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
      char digits[16] = {};
      char* end = std::to_chars(digits, digits + sizeof digits, first + i * step).ptr;
      std::memcpy(&text_[static_cast<size_t>(i)], digits, 8);
      length_[static_cast<size_t>(i)] = static_cast<uint8_t>(end - digits);
    }
  }
  // Writes the text of value(i), 0 <= i < count; may write up to 11 bytes.
  char* Put(char* p, int32_t i) const {
    if (tabled_) {
      std::memcpy(p, &text_[static_cast<size_t>(i)], 8);
      return p + length_[static_cast<size_t>(i)];
    }
    return PutInt(p, static_cast<int32_t>(first_ + int64_t{i} * step_));
  }

 private:
  int64_t first_, step_;
  bool tabled_ = false;
  std::vector<uint64_t> text_;
  std::vector<uint8_t> length_;
};

// Bits x .. x + n - 1 of a mask row (n < 64, x >= -63); positions outside the
// row, and a missing row, are light.
inline uint32_t RowBits(const uint64_t* row, int64_t words, int64_t x, unsigned n) {
  if (!row) return 0;
  const int64_t i = x >> 6;  // rounds down, also for x < 0
  const unsigned o = static_cast<unsigned>(x & 63);
  const uint64_t lo = i >= 0 && i < words ? row[i] : 0;
  const uint64_t hi = i + 1 >= 0 && i + 1 < words ? row[i + 1] : 0;
  const uint64_t v = o ? (lo >> o) | (hi << (64 - o)) : lo;
  return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}

// The row hatching of one run with its settings fixed: the records of the
// scan through the pixel tests, written through tables of the coordinates'
// texts and with the neighbours of single pixels read from the mask words.
class Hatcher {
 public:
  Hatcher(const DarkMask& mask, const ConversionSettings& s, const BoardMap& map, int max_layer,
          platform::StringList& list, SegmentObserver* observer)
      : mask_(mask),
        list_(list),
        observer_(observer),
        map_(map),
        x_(map.X64(0), map.Pitch(), mask.Width()),
        x_elongated_(map.X64(0) + 1, map.Pitch(), s.Scale > 1 ? mask.Width() : 0),
        y_(map.Y64(0), -int64_t{map.Pitch()}, mask.Height()),
        vertical_(s.VerticalSegments),
        elongate_runs_(s.Scale > 1 && s.ElongateAll),
        elongate_single_(s.Scale > 1 && (s.ElongateAll || s.ElongateWhereNecessary)) {
    char* p = tail_;
    std::memcpy(p, " 0 ", 3);
    p = PutInt(p + 3, max_layer);
    *p++ = ')';
    tail_length_ = static_cast<size_t>(p - tail_);
  }

  size_t Run() {
    const int32_t height = mask_.Height();
    const int64_t width = mask_.Width();
    const size_t words = mask_.WordsPerRow();
    for (int32_t y = 0; y < height; ++y) {
      const uint64_t* row = mask_.Row(y);
      int64_t x = 0;
      // The runs of the row, left to right: each ends at the first light
      // position after it, or at the right edge.
      while (true) {
        const int64_t s = NextSet(row, words, x);
        if (s >= width) break;
        int64_t e = NextClear(row, words, s) - 1;
        if (e >= width) e = width - 1;
        if (s < e)
          Record(static_cast<int32_t>(s), y, static_cast<int32_t>(e), y, elongate_runs_);
        else
          Single(static_cast<int32_t>(s), y);
        x = e + 1;
      }
    }
    return records_;
  }

 private:
  // One record; the caller has checked that it has length.
  void Record(int32_t c1, int32_t r1, int32_t c2, int32_t r2, bool elongated) {
    char* p = list_.BeginLine(kRecordRoom);
    std::memcpy(p, "      (", 7);
    p = x_.Put(p + 7, c1);
    *p++ = ' ';
    p = y_.Put(p, r1);
    *p++ = ' ';
    p = (elongated ? x_elongated_ : x_).Put(p, c2);
    *p++ = ' ';
    p = y_.Put(p, r2);
    std::memcpy(p, tail_, tail_length_);
    list_.EndLine(p + tail_length_);
    ++records_;
    if (observer_) Observe(c1, r1, c2, r2, elongated);
  }

  void Observe(int32_t c1, int32_t r1, int32_t c2, int32_t r2, bool elongated) const {
    const SegmentKind kind = r1 == r2 ? (c1 != c2 ? SegmentKind::HorizontalRun : SegmentKind::ElongatedSinglePixel)
                                      : (c1 == c2 ? SegmentKind::VerticalJoin : SegmentKind::DiagonalJoin);
    observer_->Record({kind, c1, r1, c2, r2, map_.X(c1), map_.Y(r1), map_.X(c2) + (elongated ? 1 : 0), map_.Y(r2)});
  }

  // A dark pixel whose left and right neighbours are light.
  void Single(int32_t p, int32_t y) {
    if (vertical_) {
      const int64_t words = static_cast<int64_t>(mask_.WordsPerRow());
      const uint64_t* below = y + 1 < mask_.Height() ? mask_.Row(y + 1) : nullptr;
      const uint64_t* above = y > 0 ? mask_.Row(y - 1) : nullptr;
      const uint32_t b = RowBits(below, words, int64_t{p} - 1, 3);  // bit 0: column p - 1
      const uint32_t a = RowBits(above, words, int64_t{p} - 2, 5);  // bit 0: column p - 2
      bool joined_down = true;
      if (b & 2)
        Record(p, y, p, y + 1, false);
      else if (b & 4)
        Record(p, y, p + 1, y + 1, false);
      else if (b & 1)
        Record(p, y, p - 1, y + 1, false);
      else
        joined_down = false;
      // Upward joins go only to runs: a single pixel above joins down by itself.
      // A dark pixel above with a dark left or right neighbour:
      const uint32_t runs = a & ((a << 1) | (a >> 1));
      if (runs & 4)
        Record(p, y, p, y - 1, false);
      else if (runs & 8)
        Record(p, y, p + 1, y - 1, false);
      else if (runs & 2)
        Record(p, y, p - 1, y - 1, false);
      const bool dark_above = (a & 0x0E) != 0;
      if (joined_down || dark_above) return;
    }
    if (elongate_single_) Record(p, y, p, y, true);  // otherwise of zero length: dropped
  }

  const DarkMask& mask_;
  platform::StringList& list_;
  SegmentObserver* observer_;
  const BoardMap map_;
  NumberTexts x_, x_elongated_, y_;
  const bool vertical_, elongate_runs_, elongate_single_;
  char tail_[24] = {};
  size_t tail_length_ = 0;
  size_t records_ = 0;
};

}  // namespace

void ConversionRun::HatchRows() { segments_ += Hatcher(mask_, settings_, Map(), max_layer_, L, observer_).Run(); }

UString ComponentName(const UString& output_path, platform::PathRules rules) {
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
  const BoardMap map(settings.Scale, mask.Height());
  const int64_t max_x = map.X64(mask.Width() > 0 ? mask.Width() - 1 : 0) + 1;
  const int64_t max_y = map.Y64(0);
  if (max_x > kMax || max_y > kMax || settings.Scale < 1)
    throw platform::EConversionError(
        u"The picture is too large for board coordinates at this line spacing");

  PcbLinesResult result;
  const int max_layer = settings.MaxLayer();
  for (const char* line : kHeaderLines) L.AddAscii(line);
  ConversionRun run(mask, settings, max_layer, L, observer);
  if (settings.ConvertToComponent) {
    L.AddAscii("Components (");
    L.AddAscii("  (0 0");
    for (int i = 0; i < 3; ++i) {
      L.Add(NameRecord(ComponentName(output_path, rules), run.PixelToX(mask.Width() / 2),
                       run.PixelToY(mask.Height() / 2), max_layer - 2));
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
