// A row sink that keeps what a decoder delivers, and how, checking the
// contract of RowSink on the way: one Begin, every row once, inside the
// picture.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/rowsink.h"
#include "platform/errors.h"

namespace testsupport {

class RowCollector : public image::RowSink {
 public:
  // dark_limit < 0: colours only; otherwise dark bits under that limit.
  explicit RowCollector(bool takes_alpha = true, int dark_limit = -1)
      : takes_alpha_(takes_alpha), dark_limit_(dark_limit) {}
  void Resolution(uint32_t x, uint32_t y) override {
    EXPECT_EQ(begins, 0) << "the resolution comes before Begin";
    x_per_metre = x;
    y_per_metre = y;
  }
  void Begin(int32_t w, int32_t h) override {
    ++begins;
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0x5A5A5A5Au);
    words = (static_cast<size_t>(w) + 63) / 64;
    bits.assign(words * static_cast<size_t>(h), 0);
    delivered.assign(static_cast<size_t>(h), 0);
  }
  void Row(int32_t y, const image::TColor* row) override { Take(y, row, "row"); }
  void AlphaRow(int32_t y, const image::TColor* row) override { Take(y, row, "alpha"); }
  bool TakesAlpha() const override { return takes_alpha_; }
  std::optional<image::DarkRule> DarkRowRule() const override {
    if (dark_limit_ < 0) return std::nullopt;
    return image::DarkRule{dark_limit_, false};
  }
  uint64_t* DarkRow(int32_t y) override {
    Count(y, "dark");
    return bits.data() + words * static_cast<size_t>(y);
  }

  // The pixels as 8-bit R, G, B, A, top row first.
  std::vector<uint8_t> Rgba() const {
    std::vector<uint8_t> out;
    for (image::TColor c : pixels)
      for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(c >> (8 * k)));
    return out;
  }
  bool EveryRowOnce() const {
    return std::all_of(delivered.begin(), delivered.end(), [](int n) { return n == 1; });
  }
  image::TColor At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  int begins = 0;
  int32_t width = 0, height = 0;
  uint32_t x_per_metre = 0, y_per_metre = 0;
  std::vector<image::TColor> pixels;
  std::vector<uint64_t> bits;
  size_t words = 0;
  std::vector<int> delivered;
  std::vector<std::string> ways;  // how each row came, in order
  std::vector<int32_t> order;

 private:
  void Count(int32_t y, const char* way) {
    ASSERT_EQ(begins, 1);
    ASSERT_GE(y, 0);
    ASSERT_LT(y, height);
    ++delivered[static_cast<size_t>(y)];
    ways.push_back(way);
    order.push_back(y);
  }
  void Take(int32_t y, const image::TColor* row, const char* way) {
    Count(y, way);
    std::copy(row, row + width, pixels.begin() + static_cast<ptrdiff_t>(y) * width);
  }
  bool takes_alpha_;
  int dark_limit_;
};

// Runs `decode` (which throws or returns), expecting it to refuse the file
// with EInvalidGraphic: `message`, and a reason that is `reason` where that is
// not empty (else the library's own words, which only have to be there).
template <typename Decode>
void ExpectRefused(Decode decode, const std::string& message, const std::string& reason) {
  try {
    decode();
    ADD_FAILURE() << "accepted";
  } catch (const platform::EInvalidGraphic& e) {
    EXPECT_EQ(platform::Utf16ToUtf8(e.Message()), message);
    if (!reason.empty()) {
      EXPECT_EQ(e.Detail(), reason);
    }
    EXPECT_FALSE(e.Detail().empty());
  }
}

}  // namespace testsupport
