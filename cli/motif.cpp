/*
 * Lets opacity act on the mask rows the base builder has just written, clearing or counting motif
 * bits up to 64 pixels at a time.
 */
#include "cli/motif.h"

#include <bit>

namespace cli {

void MotifMaskBuilder::AlphaRow(int32_t y, const image::TColor* pixels) {
  Row(y, pixels);
  if (alpha_ == AlphaUse::Ignore) return;
  conversion::DarkMask& mask = Mask();
  uint64_t* out = mask.Row(y);
  int32_t x = 0;
  for (size_t w = 0; w < mask.WordsPerRow(); ++w) {
    uint64_t seen_through = 0;
    const int32_t n = mask.Width() - x < 64 ? mask.Width() - x : 64;
    // Bit b stands for pixel x + b; alpha 127 sets it, 128 does not.
    for (int32_t b = 0; b < n; ++b) seen_through |= uint64_t{(pixels[x + b] >> 24) < 128} << b;
    // Transparency means background, with --invert too.
    if (alpha_ == AlphaUse::Apply)
      out[w] &= ~seen_through;
    else
      transparent_in_motif_ += static_cast<uint64_t>(std::popcount(out[w] & seen_through));
    x += n;
  }
}

}  // namespace cli
