// The grey kernel against the dark rule applied to each grey as a colour,
// with and without vector instructions, at every limit that splits the greys
// and at widths around the 64 pixels of a word.
#include "image/rowkernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace image {
namespace {

TEST(DarkBitsOfGrey, AreTheBitsOfTheGreysAsColours) {
  std::mt19937 random(7);
  for (size_t width : {1u, 15u, 63u, 64u, 65u, 130u, 1000u}) {
    std::vector<uint8_t> grey(width);
    for (size_t x = 0; x < width; ++x) grey[x] = x < 256 ? static_cast<uint8_t>(x * 37) : static_cast<uint8_t>(random());
    std::vector<TColor> colours;
    for (uint8_t g : grey) colours.push_back(RGB(g, g, g));
    const size_t words = (width + 63) / 64;
    for (int limit : {0, 1, 2, 3, 380, 381, 382, 383, 480, 762, 763, 764, 765}) {
      for (bool invert : {false, true}) {
        const DarkRule rule{limit, invert};
        std::vector<uint64_t> expected(words, 0x5A5A), got(words, 0xA5A5);
        DarkBitsOfColours(colours.data(), width, rule, expected.data());
        for (bool simd : {true, false}) {
          testing::AllowSimd(simd);
          DarkBitsOfGrey(grey.data(), width, rule, got.data());
          testing::AllowSimd(true);
          EXPECT_EQ(got, expected) << "width " << width << ", limit " << limit << (invert ? " inverted" : "")
                                   << (simd ? "" : " plain");
        }
      }
    }
  }
}

}  // namespace
}  // namespace image
