// The motif as the conversion sees it: one bit a pixel, set for a dark pixel.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/darkrule.h"
#include "image/picture.h"
#include "image/rowsink.h"

namespace conversion {

using image::TColor;

// Dark when red + green + blue is 480 or less; bits 24-31 do not count.
constexpr bool IsDarkColor(TColor colour) { return image::DarkRule().IsDark(colour); }

// Each row is a whole number of 64-bit words; the bits past the width are
// always clear.
class DarkMask {
 public:
  DarkMask() = default;
  DarkMask(int32_t width, int32_t height);  // all light

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  size_t WordsPerRow() const { return words_per_row_; }

  // Only for positions inside the picture.
  bool Get(int32_t column, int32_t row) const {
    return (Row(row)[static_cast<size_t>(column) >> 6] >> (column & 63)) & 1;
  }
  void Set(int32_t column, int32_t row) { Row(row)[static_cast<size_t>(column) >> 6] |= uint64_t{1} << (column & 63); }
  const uint64_t* Row(int32_t row) const { return bits_.data() + static_cast<size_t>(row) * words_per_row_; }
  uint64_t* Row(int32_t row) { return bits_.data() + static_cast<size_t>(row) * words_per_row_; }

  // Reads every pixel of a bitmap once. A picture of another kind, or none,
  // gives an empty mask.
  static DarkMask FromPicture(const image::Picture& picture);
  // Sets the bits of one row from its colours, those dark under `rule`.
  void SetRow(int32_t row, const TColor* colours, image::DarkRule rule = {});

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t words_per_row_ = 0;
  std::vector<uint64_t> bits_;
};

// Builds a mask straight from a decoder's rows, without the full-colour
// picture: the window's dark pixels, or those of another rule.
class DarkMaskBuilder : public image::RowSink {
 public:
  explicit DarkMaskBuilder(image::DarkRule rule = {}) : rule_(rule) {}
  void Begin(int32_t width, int32_t height) override { mask_ = DarkMask(width, height); }
  void Row(int32_t y, const TColor* pixels) override { mask_.SetRow(y, pixels, rule_); }
  // The decoder may apply the rule itself, straight into the mask's words.
  std::optional<image::DarkRule> DarkRowRule() const override { return rule_; }
  uint64_t* DarkRow(int32_t y) override { return mask_.Row(y); }
  DarkMask& Mask() { return mask_; }

 private:
  image::DarkRule rule_;
  DarkMask mask_;
};

// Operations on one row of mask words (bit x mod 64 of word x / 64 for
// column x), shared by everything that reads or edits the motif a run at a
// time.

// Sets (kSet) or clears bits begin <= x < end.
template <bool kSet>
inline void PutBits(uint64_t* bits, uint32_t begin, uint32_t end) {
  if (begin >= end) return;
  const size_t first = begin >> 6, last = (end - 1) >> 6;
  const uint64_t head = ~uint64_t{0} << (begin & 63);
  const uint64_t tail = ~uint64_t{0} >> (63 - ((end - 1) & 63));
  auto put = [](uint64_t& word, uint64_t span) { word = kSet ? word | span : word & ~span; };
  if (first == last) {
    put(bits[first], head & tail);
    return;
  }
  put(bits[first], head);
  for (size_t i = first + 1; i < last; ++i) bits[i] = kSet ? ~uint64_t{0} : 0;
  put(bits[last], tail);
}
inline void SetBits(uint64_t* bits, uint32_t begin, uint32_t end) { PutBits<true>(bits, begin, end); }
inline void ClearBits(uint64_t* bits, uint32_t begin, uint32_t end) { PutBits<false>(bits, begin, end); }

// The first set (NextSet) or clear (NextClear) bit at x or after it, in a
// row of `words` words; the row's bit count (words * 64) when there is none.
inline int64_t NextSet(const uint64_t* row, size_t words, int64_t x) {
  size_t i = static_cast<size_t>(x >> 6);
  if (i >= words) return static_cast<int64_t>(words) * 64;
  uint64_t w = row[i] & (~uint64_t{0} << (x & 63));
  while (w == 0) {
    if (++i >= words) return static_cast<int64_t>(words) * 64;
    w = row[i];
  }
  return static_cast<int64_t>(i) * 64 + std::countr_zero(w);
}
inline int64_t NextClear(const uint64_t* row, size_t words, int64_t x) {
  size_t i = static_cast<size_t>(x >> 6);
  if (i >= words) return static_cast<int64_t>(words) * 64;
  uint64_t w = ~row[i] & (~uint64_t{0} << (x & 63));
  while (w == 0) {
    if (++i >= words) return static_cast<int64_t>(words) * 64;
    w = ~row[i];
  }
  return static_cast<int64_t>(i) * 64 + std::countr_zero(w);
}

// Where the run of set bits that holds bit x (which is set) begins.
inline int64_t RunStart(const uint64_t* row, int64_t x) {
  size_t i = static_cast<size_t>(x >> 6);
  // The clear bits below x in its word, then in the words before it.
  const unsigned o = static_cast<unsigned>(x & 63);
  uint64_t w = ~row[i] & (o ? ~uint64_t{0} >> (64 - o) : 0);
  while (w == 0) {
    if (i == 0) return 0;
    w = ~row[--i];
  }
  return static_cast<int64_t>(i) * 64 + 63 - std::countl_zero(w) + 1;
}

// Bits x .. x + 63 of a row of `words` words (x >= -64), bit 0 for column
// x; positions outside the row are light.
inline uint64_t RowWord(const uint64_t* row, int64_t words, int64_t x) {
  const int64_t i = x >> 6;  // rounds down, also for x < 0
  const unsigned o = static_cast<unsigned>(x & 63);
  const uint64_t lo = i >= 0 && i < words ? row[i] : 0;
  const uint64_t hi = i + 1 >= 0 && i + 1 < words ? row[i + 1] : 0;
  return o ? (lo >> o) | (hi << (64 - o)) : lo;
}

// Bits x .. x + n - 1 of a row (n <= 32, x >= -64), bit 0 for column x;
// positions outside the row, and a missing row, are light.
inline uint32_t RowBits(const uint64_t* row, int64_t words, int64_t x, unsigned n) {
  if (!row) return 0;
  return static_cast<uint32_t>(RowWord(row, words, x) & ((uint64_t{1} << n) - 1));
}

// A row's bits (`words` words) shifted by `by` columns toward higher columns
// (`up`) or lower ones, into out; bits shifted in are clear.
void ShiftRowBits(const uint64_t* in, uint64_t* out, size_t words, uint32_t by, bool up);

// ORs into `out` a row's bits spread `by` columns to each side: bit x where
// one of x - by .. x + by is set in `in` (`scratch` is room it may use).
void SpreadRow(const uint64_t* in, uint64_t* out, size_t words, uint32_t by, std::vector<uint64_t>& scratch);

}  // namespace conversion
