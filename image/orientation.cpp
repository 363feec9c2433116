#include "image/orientation.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/errors.h"

namespace image {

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
    if (pixels * sizeof(TColor) > kMaxTurnedBytes)
      throw platform::Exception(platform::U(
          std::string(what_) + " is too large to turn upright: " + std::to_string(width) + " x " +
          std::to_string(height) + " pixels take " + std::to_string(pixels * sizeof(TColor) >> 20) +
          " MiB held whole, more than " + std::to_string(kMaxTurnedBytes >> 20) + " MiB"));
    try {
      held_.resize(static_cast<size_t>(pixels));
      row_.resize(static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
      throw platform::EOutOfMemory();
    }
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
    std::copy(pixels, pixels + w, held_.begin() + static_cast<ptrdiff_t>(y) * width_);
    if (++rows_ == height_) DeliverTurned(alpha);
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

void OrientingSink::DeliverTurned(bool alpha) {
  // Upright row y' is stored column x; its pixel x' comes from stored row y.
  const size_t h = static_cast<size_t>(height_);
  for (int32_t up = 0; up < width_; ++up) {
    const size_t x = static_cast<size_t>(mirror_x_ ? width_ - 1 - up : up);
    const TColor* column = held_.data() + x;
    const size_t stride = static_cast<size_t>(width_);
    if (mirror_y_)
      for (size_t i = 0; i < h; ++i) row_[i] = column[(h - 1 - i) * stride];
    else
      for (size_t i = 0; i < h; ++i) row_[i] = column[i * stride];
    if (alpha)
      next_.AlphaRow(up, row_.data());
    else
      next_.Row(up, row_.data());
  }
  held_ = ColourBuffer();
}

}  // namespace image
