// The motif mask for a chosen threshold and polarity.
#pragma once
#include "cli/options.h"
#include "conversion/convbmp.h"
#include "platform/picture.h"

namespace cli {

// Builds the mask straight from a decoder's rows, as DarkMaskBuilder does,
// with a rule of the command line's choosing.
class MotifMaskBuilder : public platform::RowSink {
 public:
  explicit MotifMaskBuilder(MotifRule rule) : rule_(rule) {}
  void Begin(int32_t width, int32_t height) override { mask_ = conversion::DarkMask(width, height); }
  void Row(int32_t y, const platform::TColor* pixels) override;
  conversion::DarkMask& Mask() { return mask_; }

 private:
  MotifRule rule_;
  conversion::DarkMask mask_;
};

}  // namespace cli
