#include "conversion/mask.h"

#include "image/rowkernels.h"

namespace conversion {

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
    for (size_t i = 0; i < row.run_count; ++i) {
      const uint32_t end = row.runs[2 * i];
      if (IsDarkColor(row.runs[2 * i + 1])) SetBits(bits, begin, end);
      begin = end;
    }
  }
  return mask;
}

}  // namespace conversion
