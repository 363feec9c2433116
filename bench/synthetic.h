// Synthetic pictures for the benchmarks: a logo of large shapes and block
// letters, a 50 % Floyd-Steinberg dither of a grey ramp, and random noise.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

#include "image/picture.h"

namespace bench {

using image::TColor;
constexpr TColor kBlack = 0x000000, kWhite = 0xFFFFFF;

// Sizes and positions are fractions of w and h, so the motif scales with the picture. Shapes only
// ever write black, so where they overlap they merge.
inline image::Picture Logo(int32_t w, int32_t h) {
  std::vector<TColor> px(static_cast<size_t>(w) * static_cast<size_t>(h), kWhite);
  auto at = [&](int32_t x, int32_t y) -> TColor& { return px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; };
  const double cx = w * 0.3, cy = h * 0.35, r = h * 0.25, r2 = h * 0.15;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double dx = x - cx, dy = y - cy, d = dx * dx + dy * dy;
      if (d < r * r && d > r2 * r2) at(x, y) = kBlack;                    // a ring
      if (x > w * 0.6 && x < w * 0.9 && y > h * 0.1 && y < h * 0.3) at(x, y) = kBlack;  // a bar
      // A wedge with its left edge at 0.6 w, widening by 1.2 pixels a row: at 2000 x 2000, row
      // 1199 reaches 598 pixels past x = 1200.
      if (y > h * 0.35 && y < h * 0.6 && x > w * 0.6 && (x - w * 0.6) < (y - h * 0.35) * 1.2) at(x, y) = kBlack;
    }
  // Block letters along the bottom: strokes of a few pixels up to a tenth of the height.
  const int32_t letter_h = h / 8, stroke = letter_h / 6 + 1, letter_w = letter_h * 2 / 3;
  const int32_t top = h - letter_h - h / 20;
  // The test keeps a whole letter cell inside the width, so at() needs no bounds check. For 2000 x
  // 2000 the cell is 166 + 2 * 42 = 250 wide and seven letters fit, since an eighth would end
  // exactly at w.
  for (int32_t i = 0; (i + 1) * (letter_w + stroke * 2) < w; ++i) {
    const int32_t left = i * (letter_w + stroke * 2) + stroke;
    const int shape = i % 4;
    for (int32_t y = top; y < top + letter_h; ++y)
      for (int32_t x = left; x < left + letter_w; ++x) {
        const int32_t lx = x - left, ly = y - top;
        // Shape 3's diagonal has one pixel a column; being taller than wide, it skips rows (lx 1
        // gives ly 1, lx 2 gives ly 3), which leaves short, broken runs.
        bool ink = lx < stroke || (shape != 1 && ly < stroke) || (shape == 0 && lx >= letter_w - stroke) ||
                   (shape == 2 && (ly >= letter_h - stroke || ly / stroke == letter_h / stroke / 2)) ||
                   (shape == 3 && lx * letter_h / letter_w == ly);
        if (ink) at(x, y) = kBlack;
      }
  }
  return image::Picture(w, h, std::move(px));
}

inline image::Picture Dither(int32_t w, int32_t h) {
  // Two rolling error rows, each with a spare cell at both ends, so x - 1 and x + 1 stay in bounds
  // at the edges.
  std::vector<float> err(static_cast<size_t>(w + 2) * 2, 0.0f);
  std::vector<TColor> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    float* cur = err.data() + (y & 1) * (w + 2) + 1;
    float* nxt = err.data() + ((y + 1) & 1) * (w + 2) + 1;
    // This buffer still holds the errors the previous row consumed; uncleared, they would be added
    // again.
    for (int32_t x = -1; x <= w; ++x) nxt[x] = 0;
    for (int32_t x = 0; x < w; ++x) {
      float v = 255.0f * static_cast<float>(x) / static_cast<float>(w - 1) + cur[x];
      float q = v < 128 ? 0.0f : 255.0f;
      px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = q == 0 ? kBlack : kWhite;
      // The shares add up to 16/16: v = 100 becomes black and passes on 43.75, 18.75, 31.25 and
      // 6.25.
      float e = v - q;
      cur[x + 1] += e * 7 / 16;
      nxt[x - 1] += e * 3 / 16;
      nxt[x] += e * 5 / 16;
      nxt[x + 1] += e * 1 / 16;
    }
  }
  return image::Picture(w, h, std::move(px));
}

inline image::Picture Noise(int32_t w, int32_t h) {
  // The fixed seed gives the same picture on every run, so timings stay comparable.
  std::mt19937 rng(42);
  std::vector<TColor> px(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (TColor& c : px) c = (rng() & 1) ? kBlack : kWhite;
  return image::Picture(w, h, std::move(px));
}

}  // namespace bench
