// The motif mask for the command line's rule, and what opacity does to it.
#pragma once
#include <cstdint>

#include "conversion/mask.h"
#include "image/darkrule.h"

namespace cli {

// What a pixel's opacity does to the motif.
enum class AlphaUse {
  Ignore,  // the colours alone decide
  Apply,   // a pixel less than half opaque (alpha below 128) is background, whatever its colour
  Count,   // the colours decide, but the motif pixels that Apply would remove are counted
};

// Builds the mask straight from a decoder's rows, as DarkMaskBuilder does;
// the rows of a picture that stores opacity come as colours with it, for
// the opacity to act as `alpha` says.
class MotifMaskBuilder : public conversion::DarkMaskBuilder {
 public:
  explicit MotifMaskBuilder(image::DarkRule rule, AlphaUse alpha = AlphaUse::Ignore)
      : DarkMaskBuilder(rule), alpha_(alpha) {}
  bool TakesAlpha() const override { return alpha_ != AlphaUse::Ignore; }
  void AlphaRow(int32_t y, const image::TColor* pixels) override;

  // With AlphaUse::Count: the motif pixels less than half opaque.
  uint64_t TransparentInMotif() const { return transparent_in_motif_; }

 private:
  AlphaUse alpha_;
  uint64_t transparent_in_motif_ = 0;
};

}  // namespace cli
