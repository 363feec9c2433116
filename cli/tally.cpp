#include "cli/tally.h"

#include <bit>

namespace cli {

using conversion::DarkMask;
using conversion::SegmentKind;

RecordTally::RecordTally(int32_t width, int32_t height, conversion::SegmentObserver* next)
    : covered_(width, height), next_(next) {}

void RecordTally::Record(const conversion::SegmentRecord& r) {
  ++counts_[static_cast<size_t>(r.Kind)];
  if (r.Row1 == r.Row2) {
    // The columns from the start to the end, a word at a time.
    int32_t from = r.Column1 < r.Column2 ? r.Column1 : r.Column2;
    int32_t to = r.Column1 < r.Column2 ? r.Column2 : r.Column1;
    uint64_t* row = covered_.Row(r.Row1);
    for (int32_t x = from; x <= to;) {
      const int32_t bit = x & 63;
      const int32_t n = to - x + 1 < 64 - bit ? to - x + 1 : 64 - bit;
      const uint64_t ones = n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1);
      row[static_cast<size_t>(x) >> 6] |= ones << bit;
      x += n;
    }
  } else {
    covered_.Set(r.Column1, r.Row1);
    covered_.Set(r.Column2, r.Row2);
  }
  if (next_) next_->Record(r);
}

uint64_t CountPixels(const DarkMask& mask) {
  uint64_t n = 0;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    const uint64_t* row = mask.Row(y);
    for (size_t w = 0; w < mask.WordsPerRow(); ++w) n += static_cast<uint64_t>(std::popcount(row[w]));
  }
  return n;
}

uint64_t CountUncovered(const DarkMask& motif, const DarkMask& covered) {
  uint64_t n = 0;
  for (int32_t y = 0; y < motif.Height(); ++y) {
    const uint64_t* m = motif.Row(y);
    const uint64_t* c = covered.Row(y);
    for (size_t w = 0; w < motif.WordsPerRow(); ++w) n += static_cast<uint64_t>(std::popcount(m[w] & ~c[w]));
  }
  return n;
}

}  // namespace cli
