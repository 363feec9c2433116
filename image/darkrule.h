// What counts as dark: the one rule every reader of a picture applies.
#pragma once
#include "image/picture.h"

namespace image {

// A pixel is dark when red + green + blue is at most Limit (0 to 765); bits
// 24-31 of a colour do not count. Inverted, the light pixels count as dark,
// for artwork drawn light on dark.
struct DarkRule {
  // The window program's limit: mid grey (160, 160, 160) is still dark.
  static constexpr int kDefaultLimit = 480;
  static constexpr int kMaxLimit = 3 * 255;

  int Limit = kDefaultLimit;
  bool Invert = false;

  constexpr bool IsDarkSum(int sum) const { return (sum <= Limit) != Invert; }
  constexpr bool IsDark(TColor colour) const {
    return IsDarkSum(static_cast<int>((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)));
  }
  constexpr bool IsDefault() const { return Limit == kDefaultLimit && !Invert; }
  constexpr bool operator==(const DarkRule&) const = default;
};

}  // namespace image
