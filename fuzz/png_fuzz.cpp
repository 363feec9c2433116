// The PNG reader on arbitrary bytes, and the resampling and despeckling that
// follow it: only the program's own errors may come out, every row arrives
// once inside the picture, and a resampled picture has the size asked for.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "cli/despeckle.h"
#include "cli/motif.h"
#include "cli/resample.h"
#include "conversion/boardmap.h"
#include "platform/errors.h"
#include "image/png/decoder.h"

namespace {
class CheckingSink : public image::RowSink {
 public:
  CheckingSink(bool alpha, std::optional<image::DarkRule> rule) : alpha_(alpha), rule_(rule) {}
  void Begin(int32_t width, int32_t height) override {
    if (begun_ || width <= 0 || height <= 0) std::abort();
    begun_ = true;
    width_ = width;
    seen_.assign(static_cast<size_t>(height), false);
    bits_.assign((static_cast<size_t>(width) + 63) / 64, 0);
  }
  void Row(int32_t y, const image::TColor* pixels) override {
    See(y);
    for (int32_t x = 0; x < width_; ++x) sum_ += pixels[x];  // every pixel readable
  }
  bool TakesAlpha() const override { return alpha_; }
  void AlphaRow(int32_t y, const image::TColor* pixels) override {
    if (!alpha_) std::abort();
    Row(y, pixels);
  }
  std::optional<image::DarkRule> DarkRowRule() const override { return rule_; }
  uint64_t* DarkRow(int32_t y) override {
    if (!rule_) std::abort();
    See(y);
    return bits_.data();
  }
  void End() const {
    for (bool s : seen_)
      if (!s) std::abort();
  }

 private:
  void See(int32_t y) {
    if (!begun_ || y < 0 || static_cast<size_t>(y) >= seen_.size() || seen_[static_cast<size_t>(y)]) std::abort();
    seen_[static_cast<size_t>(y)] = true;
  }
  bool alpha_;
  std::optional<image::DarkRule> rule_;
  bool begun_ = false;
  int32_t width_ = 0;
  std::vector<bool> seen_;
  std::vector<uint64_t> bits_;
  uint64_t sum_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t kPixels = uint64_t{1} << 20;
  for (int way = 0; way < 3; ++way) {
    platform::MemorySource source(data, size);
    CheckingSink sink(way != 1, way == 2 ? std::optional<image::DarkRule>(image::DarkRule{}) : std::nullopt);
    try {
      image::png::Decode(source, sink, kPixels);
      sink.End();
    } catch (const platform::Exception&) {
    }
  }
  // Resampled to a size taken from the last bytes, then despeckled.
  cli::SizeRequest request;
  request.mode = cli::SizeRequest::Mode::Width;
  // 1 to 64 board units.
  request.nanometres = conversion::BoardMap::kNanometresPerUnit * (size ? 1u + data[size - 1] % 64u : 1u);
  cli::MotifMaskBuilder builder(image::DarkRule{}, cli::AlphaUse::Apply);
  cli::Resampler resampler(builder, request, 1, true);
  platform::MemorySource source(data, size);
  try {
    image::png::Decode(source, resampler, kPixels);
  } catch (const platform::Exception&) {
    return 0;
  }
  conversion::DarkMask& mask = builder.Mask();
  if (mask.Width() != static_cast<int32_t>(1 + data[size - 1] % 64)) std::abort();
  const cli::DespeckleResult r = cli::Despeckle(mask, 1 + size % 17);
  if (r.Pixels < r.Groups) std::abort();
  return 0;
}
