#include "conversion/hatch.h"

#include <charconv>
#include <cstring>

namespace conversion {

namespace {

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

// The row hatching of one run with its settings fixed: the records of the
// scan through the pixel tests, written through tables of the coordinates'
// texts and with the neighbours of single pixels read from the mask words.
class Hatcher {
 public:
  Hatcher(const DarkMask& mask, const ConversionSettings& s, const BoardMap& map, int segment_layer,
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
        elongate_single_(s.Scale > 1 && s.ElongatesSinglePixels()) {
    char* p = tail_;
    std::memcpy(p, " 0 ", 3);
    p = PutInt(p + 3, segment_layer);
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

void ConversionRun::HatchRows() { segments_ += Hatcher(mask_, settings_, Map(), segment_layer_, L, observer_).Run(); }

}  // namespace conversion
