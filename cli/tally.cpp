/*
 * Counts conversion records by kind and reduces the motif's mask in place to the pixels that none
 * of them covers. Each record first settles the rows it can no longer reach, then marks its own
 * pixels in a ring of three rows; Finish settles what is left, so the pixel totals hold only after
 * it.
 */
#include "cli/tally.h"

#include <algorithm>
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
      // Must stand between the two counts: before it the word holds the motif, after it only the
      // uncovered pixels.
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
  const auto column = [](int32_t c) { return static_cast<uint32_t>(c); };
  if (r.Row1 == r.Row2) {
    // The columns from the start to the end.
    const uint32_t a = column(r.Column1), b = column(r.Column2);
    // Either end may come first, and the end passed is exclusive: columns 9 to 4 set bits 4 up to,
    // not including, 10.
    conversion::SetBits(Covered(r.Row1), std::min(a, b), std::max(a, b) + 1);
  } else {
    conversion::SetBits(Covered(r.Row1), column(r.Column1), column(r.Column1) + 1);
    conversion::SetBits(Covered(r.Row2), column(r.Column2), column(r.Column2) + 1);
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
