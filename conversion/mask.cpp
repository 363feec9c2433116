/*
 * Fills the one-bit-a-pixel mask from a picture and does the word-wise shifting and spreading of
 * its rows. A picture's rows come either as colours, which go through SetRow, or as runs, whose
 * dark ones are set directly in the row's words. The row operations know only a count of words,
 * not the picture's width, and SpreadRow is built on ShiftRowBits.
 */
#include "conversion/mask.h"

#include "image/rowkernels.h"

#include <algorithm>

namespace conversion {

void ShiftRowBits(const uint64_t* in, uint64_t* out, size_t words, uint32_t by, bool up) {
  // Capped at `words`, so that a shift past the whole row skips the loops and just clears `out`. A
  // shift by 70 is one whole word and 6 bits.
  const size_t whole = std::min<size_t>(by / 64, words);
  const unsigned bits = by % 64;
  if (up) {
    // out[i] takes in[i - whole] and the top bits of the word below it.
    for (size_t i = words; i-- > whole;) {
      const uint64_t v = in[i - whole];
      const uint64_t below = i - whole > 0 ? in[i - whole - 1] : 0;
      // With `bits` 0 the other term would shift by 64, which is undefined.
      out[i] = bits ? (v << bits) | (below >> (64 - bits)) : v;
    }
    std::fill(out, out + whole, uint64_t{0});
  } else {
    for (size_t i = 0; i + whole < words; ++i) {
      const uint64_t v = in[i + whole];
      const uint64_t above = i + whole + 1 < words ? in[i + whole + 1] : 0;
      out[i] = bits ? (v >> bits) | (above << (64 - bits)) : v;
    }
    std::fill(out + (words - whole), out + words, uint64_t{0});
  }
}

void SpreadRow(const uint64_t* in, uint64_t* out, size_t words, uint32_t by, std::vector<uint64_t>& scratch) {
  if (by == 0) {
    for (size_t i = 0; i < words; ++i) out[i] |= in[i];
    return;
  }
  scratch.resize(2 * words);
  uint64_t* up = scratch.data();
  uint64_t* shifted = scratch.data() + words;
  std::copy(in, in + words, up);
  // up: the OR of shifts 0 .. width - 1 toward higher columns, doubling.
  uint32_t width = 1;
  while (width <= by) {
    // The last step is cut short so that width ends at by + 1: for by = 5 it goes 1, 2, 4, 6.
    const uint32_t step = std::min(width, by + 1 - width);
    ShiftRowBits(up, shifted, words, step, true);
    for (size_t i = 0; i < words; ++i) up[i] |= shifted[i];
    width += step;
  }
  // Then the same toward lower columns: shifts of up by 0 .. by.
  ShiftRowBits(up, shifted, words, by, false);
  for (size_t i = 0; i < words; ++i) out[i] |= up[i] | shifted[i];
}

DarkMask::DarkMask(int32_t width, int32_t height)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      words_per_row_((static_cast<size_t>(width_) + 63) / 64),
      bits_(words_per_row_ * static_cast<size_t>(height_), 0) {}

void DarkMask::SetRow(int32_t row, const TColor* colours, image::DarkRule rule) {
  image::DarkBitsOfColours(colours, static_cast<size_t>(width_), rule, Row(row));
}

DarkMask DarkMask::FromPicture(const image::Picture& picture) {
  if (picture.IsEmptyBitmap()) return DarkMask();
  DarkMask mask(picture.Width(), picture.Height());
  for (int32_t y = 0; y < picture.Height(); ++y) {
    const image::Picture::StoredRow row = picture.Stored(y);
    if (row.colours) {
      mask.SetRow(y, row.colours);
      continue;
    }
    // A run of a dark colour sets its bits a word at a time.
    uint64_t* bits = mask.Row(y);
    uint32_t begin = 0;
    // Runs are pairs of an exclusive end and a colour, each starting where the one before ended:
    // ends 3 and 10 cover columns 0 to 2 and 3 to 9.
    for (size_t i = 0; i < row.run_count; ++i) {
      const uint32_t end = row.runs[2 * i];
      if (IsDarkColor(row.runs[2 * i + 1])) SetBits(bits, begin, end);
      begin = end;
    }
  }
  return mask;
}

}  // namespace conversion
