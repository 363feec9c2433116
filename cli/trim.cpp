/*
 * Finds the smallest box around a mask's set pixels and cuts a mask, or a picture's rows on their
 * way to another sink, down to such a box. Right and Bottom lie one past the last column and row
 * kept. The crop shifts both y and the pixel pointer, so the next sink sees a picture that starts
 * at 0.
 */
#include "cli/trim.h"

#include <bit>
#include <vector>

#include "platform/errors.h"

namespace cli {

Box MotifBox(const conversion::DarkMask& mask) {
  const size_t words = mask.WordsPerRow();
  std::vector<uint64_t> columns(words, 0);  // every row's bits, or-ed together
  Box box;
  bool any = false;
  for (int32_t y = 0; y < mask.Height(); ++y) {
    const uint64_t* row = mask.Row(y);
    uint64_t seen = 0;
    for (size_t i = 0; i < words; ++i) {
      columns[i] |= row[i];
      seen |= row[i];
    }
    if (!seen) continue;
    if (!any) box.Top = y;
    box.Bottom = y + 1;
    any = true;
  }
  // An empty mask must leave here: the two scans below stop only at a word with a set bit.
  if (!any) return {};
  size_t first = 0, last = words - 1;
  while (!columns[first]) ++first;
  while (!columns[last]) --last;
  // The lowest bit is the leftmost column. For a motif in columns 70 to 130, Left is 64 + 6 = 70
  // and Right is 128 + 64 - 61 = 131.
  box.Left = static_cast<int32_t>(first * 64) + std::countr_zero(columns[first]);
  box.Right = static_cast<int32_t>(last * 64) + 64 - std::countl_zero(columns[last]);
  return box;
}

conversion::DarkMask Cut(const conversion::DarkMask& mask, const Box& box) {
  conversion::DarkMask cut(box.Width(), box.Height());
  const int64_t source_words = static_cast<int64_t>(mask.WordsPerRow());
  const size_t words = cut.WordsPerRow();
  // Keeps only the box's columns in the last word: a width of 70 leaves 6 bits. A multiple of 64
  // needs its own case, as the shift would give a mask of 0 and wipe a full word.
  const uint64_t last_word = box.Width() % 64 ? (uint64_t{1} << (box.Width() % 64)) - 1 : ~uint64_t{0};
  for (int32_t y = 0; y < box.Height(); ++y) {
    const uint64_t* from = mask.Row(box.Top + y);
    uint64_t* to = cut.Row(y);
    for (size_t i = 0; i < words; ++i)
      to[i] = conversion::RowWord(from, source_words, box.Left + static_cast<int64_t>(i) * 64);
    to[words - 1] &= last_word;
  }
  return cut;
}

void CropSink::Begin(int32_t width, int32_t height) {
  // The box came from an earlier reading of the same file: a file written
  // meanwhile may be smaller now.
  if (box_.Right > width || box_.Bottom > height)
    throw platform::Exception(u"The picture changed while it was read (was it being written?); convert it again");
  next_.Begin(box_.Width(), box_.Height());
}

void CropSink::Row(int32_t y, const image::TColor* pixels) {
  if (y >= box_.Top && y < box_.Bottom) next_.Row(y - box_.Top, pixels + box_.Left);
}

void CropSink::AlphaRow(int32_t y, const image::TColor* pixels) {
  if (y >= box_.Top && y < box_.Bottom) next_.AlphaRow(y - box_.Top, pixels + box_.Left);
}

}  // namespace cli
