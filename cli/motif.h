// The motif mask for a chosen threshold and polarity, and what opacity does.
#pragma once
#include <cstdint>

#include "cli/options.h"
#include "conversion/convbmp.h"
#include "platform/picture.h"

namespace cli {

// What a pixel's opacity does to the motif.
enum class AlphaUse {
  Ignore,  // the colours alone decide
  Apply,   // a pixel less than half opaque (alpha below 128) is background, whatever its colour
  Count,   // the colours decide, but the motif pixels that Apply would remove are counted
};

// Builds the mask straight from a decoder's rows, as DarkMaskBuilder does,
// with a rule of the command line's choosing. Without --invert the decoder
// may threshold rows itself; rows with opacity come as colours.
class MotifMaskBuilder : public platform::RowSink {
 public:
  explicit MotifMaskBuilder(MotifRule rule, AlphaUse alpha = AlphaUse::Ignore) : rule_(rule), alpha_(alpha) {}
  void Begin(int32_t width, int32_t height) override { mask_ = conversion::DarkMask(width, height); }
  void Row(int32_t y, const platform::TColor* pixels) override;
  bool TakesAlpha() const override { return alpha_ != AlphaUse::Ignore; }
  void AlphaRow(int32_t y, const platform::TColor* pixels) override;
  int DarkSumLimit() const override { return rule_.Invert ? -1 : rule_.Threshold; }
  uint64_t* DarkRow(int32_t y) override { return mask_.Row(y); }

  conversion::DarkMask& Mask() { return mask_; }
  // With AlphaUse::Count: the motif pixels less than half opaque.
  uint64_t TransparentInMotif() const { return transparent_in_motif_; }

 private:
  MotifRule rule_;
  AlphaUse alpha_;
  conversion::DarkMask mask_;
  uint64_t transparent_in_motif_ = 0;
};

}  // namespace cli
