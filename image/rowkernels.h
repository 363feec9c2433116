// The inner loops of reading pixels: a row of stored pixels into colours or
// into one bit a pixel, with vector instructions where the processor has them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "image/darkrule.h"
#include "image/picture.h"

namespace image {

// Rows of one bit a pixel: bit (x mod 64) of word x / 64 stands for column x,
// (width + 63) / 64 words are written and the bits past the width are clear.

// Pixels of 3 or 4 bytes (blue, green, red, and one byte not counted) into
// their colours.
void ColoursOfBgr(const uint8_t* pixels, size_t width, int bytes_per_pixel, TColor* out);

// The same pixels into their dark bits under `rule`.
void DarkBitsOfBgr(const uint8_t* pixels, size_t width, int bytes_per_pixel, DarkRule rule, uint64_t* bits);

// Palette indices of 1, 2, 4 or 8 bits, packed from the most significant bit
// of each byte, into dark bits: `table` gives for each byte value the bits of
// its pixels, its leftmost pixel in bit 0.
void DarkBitsOfIndices(const uint8_t* indices, size_t width, unsigned bits_per_pixel, const uint8_t table[256],
                       uint64_t* bits);

// Grey samples, one byte a pixel (red, green and blue alike), into their dark
// bits under `rule`.
void DarkBitsOfGrey(const uint8_t* grey, size_t width, DarkRule rule, uint64_t* bits);

// Colours into their dark bits under `rule`.
void DarkBitsOfColours(const TColor* colours, size_t n, DarkRule rule, uint64_t* bits);

namespace testing {
// With false, the plain per-pixel code runs even where the processor has
// vector instructions for a loop (the default: true).
void AllowSimd(bool allowed);
}  // namespace testing

}  // namespace image
