#include "cli/enlarge.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace cli {

using image::TColor;

namespace {

// a / b rounded to the nearest, halves away from zero; b > 0.
int64_t Nearest(int64_t a, int64_t b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

// a / b rounded down; b > 0.
int64_t Floor(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

Enlarger::Taps Enlarger::SideTaps(int32_t from, int32_t to, Interpolation filter) {
  Taps t;
  t.first.reserve(static_cast<size_t>(to) + 1);
  auto add = [&](int64_t source, int64_t weight) {
    const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(source, 0, from - 1));
    // Taps of one new pixel that meet at an edge become one; a pixel's taps
    // come in source order, so such a tap is its last.
    if (t.source.size() > static_cast<size_t>(t.first.back()) && t.source.back() == s) {
      t.weight.back() += static_cast<int32_t>(weight);
      return;
    }
    t.source.push_back(s);
    t.weight.push_back(static_cast<int32_t>(weight));
  };
  // Makes the weights of the new pixel just made add up to exactly kOne,
  // the rounding going to its largest weight.
  auto settle = [&]() {
    const size_t begin = static_cast<size_t>(t.first.back());
    int64_t sum = 0;
    size_t largest = begin;
    for (size_t k = begin; k < t.weight.size(); ++k) {
      sum += t.weight[k];
      if (t.weight[k] > t.weight[largest]) largest = k;
    }
    t.weight[largest] += static_cast<int32_t>(kOne - sum);
  };
  for (int64_t x = 0; x < to; ++x) {
    t.first.push_back(static_cast<int32_t>(t.source.size()));
    if (to <= from) {
      // The area average: new pixel x covers source [x from / to, (x + 1) from / to).
      const int64_t begin = x * from, end = (x + 1) * from;  // in units of 1 / to
      for (int64_t s = begin / to; s * to < end; ++s) {
        const int64_t overlap = std::min(end, (s + 1) * to) - std::max(begin, s * to);
        add(s, Nearest(overlap * kOne, from));
      }
    } else {
      // The centre of new pixel x in source pixels: (x + 0.5) from / to - 0.5
      // = ((2x + 1) from - to) / (2 to), as a whole pixel and kOne-ths.
      const int64_t num = (2 * x + 1) * from - to, den = 2 * static_cast<int64_t>(to);
      const int64_t i = Floor(num, den);
      const int64_t f = Nearest((num - i * den) * kOne, den);  // 0 .. kOne
      if (filter == Interpolation::Linear) {
        add(i, kOne - f);
        add(i + 1, f);
      } else {
        // Catmull-Rom, its cubics in whole numbers: weights times kOne^3,
        // then back to kOne.
        const int64_t s = kOne, f2 = f * f, f3 = f2 * f;
        const int64_t s2 = s * s;
        add(i - 1, Nearest(-f3 + 2 * f2 * s - f * s2, 2 * s2));
        add(i, Nearest(3 * f3 - 5 * f2 * s + 2 * s2 * s, 2 * s2));
        add(i + 1, Nearest(-3 * f3 + 4 * f2 * s + f * s2, 2 * s2));
        add(i + 2, Nearest(f3 - f2 * s, 2 * s2));
      }
    }
    settle();
  }
  t.first.push_back(static_cast<int32_t>(t.source.size()));
  return t;
}

Enlarger::Enlarger(image::RowSink& next, int32_t source_width, int32_t source_height, int32_t width, int32_t height,
                   bool weigh, Interpolation filter)
    : next_(next),
      source_height_(source_height),
      width_(width),
      height_(height),
      weigh_(weigh),
      across_(SideTaps(source_width, width, filter)),
      down_(SideTaps(source_height, height, filter)),
      out_(static_cast<size_t>(width)) {
  if (width < source_width || height < source_height)
    throw std::logic_error("the enlarger is handed a side that shrinks");
  // A new row needs up to four source rows when interpolated, one when the
  // height keeps its size.
  int32_t most = 0;
  for (int32_t k = 0; k < height_; ++k) {
    const auto b = down_.source.begin();
    const auto [lo, hi] = std::minmax_element(b + down_.first[static_cast<size_t>(k)], b + down_.first[static_cast<size_t>(k) + 1]);
    most = std::max(most, *hi - *lo + 1);
  }
  rows_.assign(static_cast<size_t>(most) + 1, std::vector<int64_t>(4 * static_cast<size_t>(width_)));
  row_of_.assign(rows_.size(), -1);
}

void Enlarger::Take(int32_t index, int32_t y, const TColor* pixels, bool alpha) {
  if (index == 0) first_top_ = y == 0;
  const int32_t expected = first_top_ ? index : source_height_ - 1 - index;
  if (y != expected || (!first_top_ && index == 0 && y != source_height_ - 1))
    throw std::logic_error("rows reach the resampler out of order");
  // The row resampled across.
  const size_t slot = static_cast<size_t>(y) % rows_.size();
  std::vector<int64_t>& row = rows_[slot];
  row_of_[slot] = y;
  const bool weighed = alpha && weigh_;
  for (int32_t x = 0; x < width_; ++x) {
    int64_t r = 0, g = 0, b = 0, a = 0;
    const size_t at = static_cast<size_t>(x);
    for (size_t k = static_cast<size_t>(across_.first[at]); k < static_cast<size_t>(across_.first[at + 1]); ++k) {
      const TColor c = pixels[across_.source[k]];
      const int64_t w = across_.weight[k];
      const int64_t opacity = alpha ? (c >> 24) : 255;
      const int64_t m = weighed ? w * opacity : w;
      r += m * (c & 0xFF);
      g += m * ((c >> 8) & 0xFF);
      b += m * ((c >> 16) & 0xFF);
      a += w * opacity;
    }
    int64_t* p = row.data() + 4 * static_cast<size_t>(x);
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  // Every new row whose source rows have all come, in the order rows go out.
  while (next_out_ < height_) {
    const int32_t k = first_top_ ? next_out_ : height_ - 1 - next_out_;
    const auto begin = down_.source.begin() + down_.first[static_cast<size_t>(k)];
    const auto end = down_.source.begin() + down_.first[static_cast<size_t>(k) + 1];
    const bool ready = first_top_ ? *std::max_element(begin, end) <= y : *std::min_element(begin, end) >= y;
    if (!ready) break;
    Emit(k, alpha);
    ++next_out_;
  }
}

void Enlarger::Emit(int32_t k, bool alpha) {
  const bool weighed = alpha && weigh_;
  const int64_t whole = int64_t{kOne} * kOne;
  auto channel = [&](int64_t v, int64_t total) {
    return static_cast<TColor>(std::clamp<int64_t>(total > 0 ? Nearest(v, total) : 0, 0, 255));
  };
  for (int32_t x = 0; x < width_; ++x) {
    int64_t sum[4] = {0, 0, 0, 0};
    for (size_t t = static_cast<size_t>(down_.first[static_cast<size_t>(k)]);
         t < static_cast<size_t>(down_.first[static_cast<size_t>(k) + 1]); ++t) {
      const int32_t s = down_.source[t];
      const size_t slot = static_cast<size_t>(s) % rows_.size();
      if (row_of_[slot] != s) throw std::logic_error("a source row the resampler needs is gone");
      const int64_t* p = rows_[slot].data() + 4 * static_cast<size_t>(x);
      const int64_t w = down_.weight[t];
      for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
    }
    TColor out;
    if (weighed) {
      // Colours over the opacity they carry (times 255 in the sums).
      const int64_t opacity = sum[3];
      out = channel(sum[0], opacity) | (channel(sum[1], opacity) << 8) | (channel(sum[2], opacity) << 16);
      if (opacity <= 0) out = 0;
      out |= channel(opacity, whole) << 24;
    } else {
      out = channel(sum[0], whole) | (channel(sum[1], whole) << 8) | (channel(sum[2], whole) << 16);
      if (alpha) out |= channel(sum[3], whole) << 24;
    }
    out_[static_cast<size_t>(x)] = out;
  }
  if (alpha)
    next_.AlphaRow(k, out_.data());
  else
    next_.Row(k, out_.data());
}

}  // namespace cli
