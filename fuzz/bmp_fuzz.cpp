// The decoder on arbitrary bytes: it accepts or raises "not valid" / "too
// large", and every row it delivers is inside the picture, exactly once,
// with opacity too for a sink that takes it.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/bmp/decoder.h"
#include "platform/errors.h"

namespace {
class CheckingSink : public image::RowSink {
 public:
  explicit CheckingSink(bool alpha) : alpha_(alpha) {}
  void Resolution(uint32_t x_per_metre, uint32_t y_per_metre) override {
    if (begun_ || !x_per_metre || !y_per_metre) std::abort();
  }
  bool TakesAlpha() const override { return alpha_; }
  void AlphaRow(int32_t y, const image::TColor* pixels) override {
    if (!alpha_) std::abort();
    Row(y, pixels);
  }
  void Begin(int32_t width, int32_t height) override {
    if (begun_ || width <= 0 || height <= 0) std::abort();
    begun_ = true;
    width_ = width;
    seen_.assign(static_cast<size_t>(height), false);
  }
  void Row(int32_t y, const image::TColor* pixels) override {
    if (!begun_ || y < 0 || static_cast<size_t>(y) >= seen_.size() || seen_[static_cast<size_t>(y)]) std::abort();
    seen_[static_cast<size_t>(y)] = true;
    for (int32_t x = 0; x < width_; ++x) sum_ += pixels[x];  // every pixel readable
  }
  void End() const {
    for (bool s : seen_)
      if (!s) std::abort();
  }

 private:
  bool alpha_;
  bool begun_ = false;
  int32_t width_ = 0;
  std::vector<bool> seen_;
  uint64_t sum_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool alpha : {false, true}) {
    platform::MemorySource source(data, size);
    CheckingSink sink(alpha);
    try {
      image::bmp::Decode(source, sink, uint64_t{1} << 20);
      sink.End();
    } catch (const platform::EInvalidGraphic&) {
    } catch (const platform::EPictureTooLarge&) {
    }
  }
  return 0;
}
