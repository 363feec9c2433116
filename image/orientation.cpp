#include "image/orientation.h"

#include <algorithm>
#include <bit>
#include <new>
#include <string>

#include "image/rowkernels.h"
#include "platform/errors.h"

namespace image {

namespace {
// Upright rows made at a time from a picture of colours.
constexpr int32_t kTurnedRows = 16;
}  // namespace

OrientingSink::OrientingSink(RowSink& next, int orientation, const char* what)
    : next_(next), orientation_(IsOrientation(orientation) ? orientation : 1), what_(what), passing_(orientation_ == 1) {
  // Upright pixel (x', y') is stored pixel (x, y). For 2 to 4, x = x' or its
  // mirror W - 1 - x', and y the same. For 5 to 8 the axes swap: x = y' or
  // W - 1 - y', y = x' or H - 1 - x'.
  switch (orientation_) {
    case 2: mirror_x_ = true; break;
    case 3: mirror_x_ = mirror_y_ = true; break;
    case 4: mirror_y_ = true; break;
    case 5: break;
    case 6: mirror_y_ = true; break;
    case 7: mirror_x_ = mirror_y_ = true; break;
    case 8: mirror_x_ = true; break;
  }
}

void OrientingSink::Resolution(uint32_t x_per_metre, uint32_t y_per_metre) {
  if (SwapsSides(orientation_))
    next_.Resolution(y_per_metre, x_per_metre);
  else
    next_.Resolution(x_per_metre, y_per_metre);
}

void OrientingSink::Begin(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  rows_ = 0;
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
  if (SwapsSides(orientation_)) {
    (void)pixels;
    next_.Begin(height, width);
    return;
  }
  if (!passing_) row_.resize(static_cast<size_t>(width));
  next_.Begin(width, height);
}

void OrientingSink::Take(int32_t y, const TColor* pixels, bool alpha) {
  if (passing_) return alpha ? next_.AlphaRow(y, pixels) : next_.Row(y, pixels);
  const size_t w = static_cast<size_t>(width_);
  if (SwapsSides(orientation_)) {
    if (rows_ == 0) Hold(alpha);
    if (dark_)
      DarkBitsOfColours(pixels, w, *dark_, held_bits_.data() + words_ * static_cast<size_t>(y));
    else
      std::copy(pixels, pixels + w, held_.begin() + static_cast<ptrdiff_t>(y) * width_);
    if (++rows_ < height_) return;
    if (dark_)
      DeliverTurnedBits();
    else
      DeliverTurned(alpha);
    return;
  }
  const TColor* row = pixels;
  if (mirror_x_) {
    std::reverse_copy(pixels, pixels + w, row_.begin());
    row = row_.data();
  }
  const int32_t upright_y = mirror_y_ ? height_ - 1 - y : y;
  if (alpha)
    next_.AlphaRow(upright_y, row);
  else
    next_.Row(upright_y, row);
}

void OrientingSink::Hold(bool alpha) {
  // Colours with alpha, or for a sink that wants colours, are held as they
  // are; the others as the bits the sink would make of them.
  dark_ = alpha ? std::nullopt : next_.DarkRowRule();
  const uint64_t pixels = uint64_t{static_cast<uint32_t>(width_)} * static_cast<uint32_t>(height_);
  try {
    if (dark_) {
      words_ = (static_cast<size_t>(width_) + 63) / 64;
      held_bits_.assign(words_ * static_cast<size_t>(height_), 0);
      return;
    }
    if (pixels * sizeof(TColor) > kMaxTurnedBytes)
      throw platform::Exception(platform::U(
          std::string(what_) + " is too large to turn upright: " + std::to_string(width_) + " x " +
          std::to_string(height_) + " pixels take " + std::to_string(pixels * sizeof(TColor) >> 20) +
          " MiB held whole, more than " + std::to_string(kMaxTurnedBytes >> 20) + " MiB"));
    held_.resize(static_cast<size_t>(pixels));
    row_.resize(static_cast<size_t>(height_) * kTurnedRows);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
}

void OrientingSink::DeliverTurned(bool alpha) {
  // Upright row y' is stored column x; its pixel x' comes from stored row y.
  // A few upright rows at a time, so that each stored row is read once for
  // them, in order.
  const size_t h = static_cast<size_t>(height_), stride = static_cast<size_t>(width_);
  for (int32_t first = 0; first < width_; first += kTurnedRows) {
    const int32_t n = std::min<int32_t>(kTurnedRows, width_ - first);
    for (size_t i = 0; i < h; ++i) {
      const TColor* stored = held_.data() + (mirror_y_ ? h - 1 - i : i) * stride;
      for (int32_t k = 0; k < n; ++k) {
        const int32_t up = first + k;
        row_[static_cast<size_t>(k) * h + i] = stored[mirror_x_ ? width_ - 1 - up : up];
      }
    }
    for (int32_t k = 0; k < n; ++k) {
      const TColor* row = row_.data() + static_cast<size_t>(k) * h;
      if (alpha)
        next_.AlphaRow(first + k, row);
      else
        next_.Row(first + k, row);
    }
  }
  held_ = ColourBuffer();
}

void OrientingSink::DeliverTurnedBits() {
  // Each dark stored pixel (x, y) sets bit x' of upright row y'. The upright
  // rows are made whole first: a sink may hand out one buffer for each row.
  const size_t up_words = (static_cast<size_t>(height_) + 63) / 64;
  std::vector<uint64_t> upright;
  try {
    upright.assign(up_words * static_cast<size_t>(width_), 0);
  } catch (const std::bad_alloc&) {
    throw platform::EOutOfMemory();
  }
  for (int32_t y = 0; y < height_; ++y) {
    const uint64_t* stored = held_bits_.data() + words_ * static_cast<size_t>(y);
    const size_t column = static_cast<size_t>(mirror_y_ ? height_ - 1 - y : y);
    const uint64_t bit = uint64_t{1} << (column & 63);
    uint64_t* base = upright.data() + (column >> 6);
    for (size_t w = 0; w < words_; ++w)
      for (uint64_t set = stored[w]; set; set &= set - 1) {
        const size_t x = w * 64 + static_cast<size_t>(std::countr_zero(set));
        const size_t up = mirror_x_ ? static_cast<size_t>(width_) - 1 - x : x;
        base[up * up_words] |= bit;
      }
  }
  held_bits_ = std::vector<uint64_t>();
  for (int32_t up = 0; up < width_; ++up)
    std::copy_n(upright.data() + up_words * static_cast<size_t>(up), up_words, next_.DarkRow(up));
}

}  // namespace image
