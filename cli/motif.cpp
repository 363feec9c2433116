#include "cli/motif.h"

#include <bit>

namespace cli {

void MotifMaskBuilder::Row(int32_t y, const platform::TColor* pixels) {
  uint64_t* out = mask_.Row(y);
  const uint32_t threshold = static_cast<uint32_t>(rule_.Threshold);
  const uint64_t flip = rule_.Invert ? 1 : 0;
  int32_t x = 0;
  for (size_t w = 0; w < mask_.WordsPerRow(); ++w) {
    uint64_t bits = 0;
    const int32_t n = mask_.Width() - x < 64 ? mask_.Width() - x : 64;
    for (int32_t b = 0; b < n; ++b) {
      const platform::TColor c = pixels[x + b];
      const uint32_t sum = (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF);
      bits |= (uint64_t{sum <= threshold} ^ flip) << b;  // bits past the width stay clear
    }
    out[w] = bits;
    x += n;
  }
}

void MotifMaskBuilder::AlphaRow(int32_t y, const platform::TColor* pixels) {
  Row(y, pixels);
  if (alpha_ == AlphaUse::Ignore) return;
  uint64_t* out = mask_.Row(y);
  int32_t x = 0;
  for (size_t w = 0; w < mask_.WordsPerRow(); ++w) {
    uint64_t seen_through = 0;
    const int32_t n = mask_.Width() - x < 64 ? mask_.Width() - x : 64;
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
