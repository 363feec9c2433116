// A row sink for the fuzz targets of the readers: it aborts when a decoder
// breaks the contract of RowSink (Begin once with a size above 0, every row
// once and inside the picture, alpha and dark rows only when asked for) and
// reads every pixel it is given.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "image/rowsink.h"
#include "platform/errors.h"
#include "platform/source.h"

namespace fuzzsupport {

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

// Runs `decode(source, sink, max_pixels)` on the bytes three ways: into a
// sink that takes alpha, one that takes colours only, and one that takes
// dark bits too. Only the program's own errors may come out.
template <typename Decode>
void DecodeEachWay(const uint8_t* data, size_t size, uint64_t max_pixels, Decode decode) {
  for (int way = 0; way < 3; ++way) {
    platform::MemorySource source(data, size);
    CheckingSink sink(way != 1, way == 2 ? std::optional<image::DarkRule>(image::DarkRule{}) : std::nullopt);
    try {
      decode(source, sink, max_pixels);
      sink.End();
    } catch (const platform::Exception&) {
    }
  }
}

}  // namespace fuzzsupport
