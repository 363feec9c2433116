#include "cli/tally.h"

#include <bit>

namespace cli {

using conversion::DarkMask;
using conversion::SegmentKind;

RecordTally::RecordTally(DarkMask& motif, conversion::SegmentObserver* next)
    : motif_(motif), next_(next), words_(motif.WordsPerRow()), covered_(3 * motif.WordsPerRow(), 0) {}

void RecordTally::Settle(int32_t end) {
  if (end > motif_.Height()) end = motif_.Height();
  for (; settled_ < end; ++settled_) {
    uint64_t* m = motif_.Row(settled_);
    uint64_t* c = Covered(settled_);
    for (size_t w = 0; w < words_; ++w) {
      motif_pixels_ += static_cast<uint64_t>(std::popcount(m[w]));
      m[w] &= ~c[w];
      uncovered_pixels_ += static_cast<uint64_t>(std::popcount(m[w]));
      c[w] = 0;  // for row settled_ + 3
    }
  }
}

void RecordTally::Record(const conversion::SegmentRecord& r) {
  // Records come row by row; those of row y touch rows y - 1 to y + 1 only.
  Settle(r.Row1 - 1);
  ++counts_[static_cast<size_t>(r.Kind)];
  if (r.Row1 == r.Row2) {
    // The columns from the start to the end, a word at a time.
    int32_t from = r.Column1 < r.Column2 ? r.Column1 : r.Column2;
    int32_t to = r.Column1 < r.Column2 ? r.Column2 : r.Column1;
    uint64_t* row = Covered(r.Row1);
    for (int32_t x = from; x <= to;) {
      const int32_t bit = x & 63;
      const int32_t n = to - x + 1 < 64 - bit ? to - x + 1 : 64 - bit;
      const uint64_t ones = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1);
      row[static_cast<size_t>(x) >> 6] |= ones << bit;
      x += n;
    }
  } else {
    Covered(r.Row1)[static_cast<size_t>(r.Column1) >> 6] |= uint64_t{1} << (r.Column1 & 63);
    Covered(r.Row2)[static_cast<size_t>(r.Column2) >> 6] |= uint64_t{1} << (r.Column2 & 63);
  }
  if (next_) next_->Record(r);
}

void RecordTally::Finish() { Settle(motif_.Height()); }

uint64_t CountPixels(const DarkMask& mask) {
  uint64_t n = 0;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    const uint64_t* row = mask.Row(y);
    for (size_t w = 0; w < mask.WordsPerRow(); ++w) n += static_cast<uint64_t>(std::popcount(row[w]));
  }
  return n;
}

}  // namespace cli
