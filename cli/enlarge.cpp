#include "cli/enlarge.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <stdexcept>

namespace cli {

using image::TColor;

namespace {

// a / b rounded to the nearest, halves away from zero; b > 0.
int64_t Nearest(int64_t a, int64_t b) { return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b)); }

// a / b rounded down; b > 0.
int64_t Floor(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The weights of the source pixels around a new pixel's centre, which lies
// `f` kOne-ths of the way from a source pixel to the next: linear, that
// pixel and the next; cubic, one more on either side. Catmull-Rom's cubics in
// whole numbers: weights times kOne^3, then back to kOne.
void PlaceWeights(Interpolation filter, int64_t f, int32_t* weight) {
  const int64_t s = Enlarger::kOne;
  if (filter == Interpolation::Linear) {
    weight[0] = static_cast<int32_t>(s - f);
    weight[1] = static_cast<int32_t>(f);
    return;
  }
  const int64_t f2 = f * f, f3 = f2 * f;
  const int64_t s2 = s * s;
  weight[0] = static_cast<int32_t>(Nearest(-f3 + 2 * f2 * s - f * s2, 2 * s2));
  weight[1] = static_cast<int32_t>(Nearest(3 * f3 - 5 * f2 * s + 2 * s2 * s, 2 * s2));
  weight[2] = static_cast<int32_t>(Nearest(-3 * f3 + 4 * f2 * s + f * s2, 2 * s2));
  weight[3] = static_cast<int32_t>(Nearest(f3 - f2 * s, 2 * s2));
}

// Makes a new pixel's n weights add up to exactly kOne, the rounding going
// to its largest weight (the first of equals); gives what was added.
int64_t Settle(int32_t* weight, size_t n) {
  int64_t sum = 0;
  size_t largest = 0;
  for (size_t k = 0; k < n; ++k) {
    sum += weight[k];
    if (weight[k] > weight[largest]) largest = k;
  }
  weight[largest] += static_cast<int32_t>(Enlarger::kOne - sum);
  return Enlarger::kOne - sum;
}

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
      int32_t weight[4];
      PlaceWeights(filter, f, weight);
      const int32_t n = filter == Interpolation::Linear ? 2 : 4;
      for (int32_t k = 0; k < n; ++k) add(i - (n == 4) + k, weight[k]);
    }
    const size_t begin = static_cast<size_t>(t.first.back());
    Settle(t.weight.data() + begin, t.weight.size() - begin);
  }
  t.first.push_back(static_cast<int32_t>(t.source.size()));
  return t;
}

Enlarger::Side::Side(int32_t from, int32_t to, Interpolation filter)
    : from_(from),
      to_(to),
      filter_(filter),
      reach_(from == to ? 1 : filter == Interpolation::Linear ? 2 : 4),
      behind_(reach_ == 4 ? 1 : 0),
      den_(2 * static_cast<int64_t>(to)),
      place_step_(4 * int64_t{from} * kOne / (2 * den_)),
      remainder_step_(4 * int64_t{from} * kOne % (2 * den_)) {
  if (to < from || from < 1) throw std::logic_error("the enlarger is handed a side that shrinks");
  if (from == to) return;
  inner_.resize(static_cast<size_t>(kOne) + 1);
  for (int64_t place = 0; place <= kOne; ++place) {
    Pixel& p = inner_[static_cast<size_t>(place)];
    p.count = reach_;
    PlaceWeights(filter_, place, p.weight);
    int64_t size = 0;
    for (int32_t k = 0; k < reach_; ++k) size += std::abs(p.weight[k]);
    const int64_t added = Settle(p.weight, static_cast<size_t>(reach_));
    // Near an end, taps of one source pixel add up, which can only make the
    // weights smaller without their signs, and take the same correction.
    if (size + std::abs(added) > kMostWeight) throw std::logic_error("an interpolation's weights are too large");
  }
}

Enlarger::Pixel Enlarger::Side::Make(int64_t i, int64_t place) const {
  const int32_t n = reach_;
  const int64_t lo = i - behind_;
  if (lo >= 0 && lo + n <= from_) {
    Pixel p = inner_[static_cast<size_t>(place)];
    p.first = static_cast<int32_t>(lo);
    return p;
  }
  // Near an end: taps that fall beyond it take the end pixel, and taps of
  // one source pixel become one.
  int32_t raw[4] = {0, 0, 0, 0};
  PlaceWeights(filter_, place, raw);
  Pixel p;
  p.first = static_cast<int32_t>(std::clamp<int64_t>(lo, 0, from_ - 1));
  int32_t last = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t s = static_cast<int32_t>(std::clamp<int64_t>(lo + k, 0, from_ - 1));
    if (s == last) {
      p.weight[p.count - 1] += raw[k];
    } else {
      p.weight[p.count++] = raw[k];
      last = s;
    }
  }
  Settle(p.weight, static_cast<size_t>(p.count));
  return p;
}

Enlarger::Pixel Enlarger::Side::At(int32_t x) const {
  if (from_ == to_) {
    Pixel p;
    p.first = x, p.count = 1, p.weight[0] = kOne;
    return p;
  }
  // The centre of new pixel x in source pixels: (x + 0.5) from / to - 0.5
  // = ((2x + 1) from - to) / (2 to), as a whole pixel and kOne-ths.
  const int64_t num = (2 * int64_t{x} + 1) * from_ - to_;
  const int64_t i = Floor(num, den_);
  return Make(i, Nearest((num - i * den_) * kOne, den_));
}

Enlarger::Side::Walk::Walk(const Side& side) : side_(side) {
  if (side.inner_.empty()) {
    pixel_.count = 1, pixel_.weight[0] = kOne;
    return;
  }
  const int64_t num = int64_t{side.from_} - side.to_, den = side.den_;
  i_ = Floor(num, den);
  r_ = num - i_ * den;
  // The place is the nearest whole of r kOne / den: (2 r kOne + den) / (2 den).
  const int64_t n = 2 * r_ * kOne + den;
  place_ = n / (2 * den);
  remainder_ = n % (2 * den);
}

Enlarger::Enlarger(image::RowSink& next, int32_t source_width, int32_t source_height, int32_t width, int32_t height,
                   bool weigh, Interpolation filter)
    : next_(next),
      source_height_(source_height),
      width_(width),
      height_(height),
      weigh_(weigh),
      across_(source_width, width, filter),
      down_(source_height, height, filter),
      out_(static_cast<size_t>(width)) {
  // Rows are emitted in order and the rows a new row takes move on with it,
  // so a row coming in never displaces one that a new row still waiting
  // takes: that row would take more rows than any does.
  const size_t kept = static_cast<size_t>(down_.MostTaps());
  rows_.assign(kept, std::vector<TColor>(static_cast<size_t>(source_width)));
  row_of_.assign(kept, -1);
  row_alpha_.assign(kept, 0);
}

void Enlarger::Take(int32_t index, int32_t y, const TColor* pixels, bool alpha) {
  if (index == 0) first_top_ = y == 0;
  const int32_t expected = first_top_ ? index : source_height_ - 1 - index;
  if (y != expected || (!first_top_ && index == 0 && y != source_height_ - 1))
    throw std::logic_error("rows reach the resampler out of order");
  const size_t slot = static_cast<size_t>(y) % rows_.size();
  std::copy(pixels, pixels + rows_[slot].size(), rows_[slot].begin());
  row_of_[slot] = y;
  row_alpha_[slot] = alpha;
  // Every new row whose source rows have all come, in the order rows go out.
  while (next_out_ < height_) {
    const int32_t k = first_top_ ? next_out_ : height_ - 1 - next_out_;
    const Pixel p = down_.At(k);
    const bool ready = first_top_ ? p.first + p.count - 1 <= y : p.first >= y;
    if (!ready) break;
    Emit(k, alpha);
    ++next_out_;
  }
}

void Enlarger::Emit(int32_t k, bool alpha) {
  // Down first, on the columns of the source rows, then across into the new
  // row: the same whole-number sums as the other way round, with nothing
  // kept a new pixel but the new row. Four values a column (red, green,
  // blue, opacity; or the colours times the opacity and the opacity), times
  // kOne.
  const Pixel down = down_.At(k);
  const TColor* rows[4];
  bool row_alpha[4], row_weighed[4];
  for (int32_t t = 0; t < down.count; ++t) {
    const int32_t s = down.first + t;
    const size_t slot = static_cast<size_t>(s) % rows_.size();
    if (row_of_[slot] != s) throw std::logic_error("a source row the resampler needs is gone");
    rows[t] = rows_[slot].data();
    row_alpha[t] = row_alpha_[slot];
    row_weighed[t] = row_alpha_[slot] && weigh_;
  }
  // A column's values fit 32 bits: a colour times an opacity (at most
  // 255 * 255) times weights that add up, without their signs, to at most
  // kMostWeight (checked where the weights are made).
  auto column = [&](int32_t sx, int32_t* v) {
    int32_t r = 0, g = 0, b = 0, a = 0;
    for (int32_t t = 0; t < down.count; ++t) {
      const TColor c = rows[t][sx];
      const int32_t w = down.weight[t];
      const int32_t opacity = row_alpha[t] ? static_cast<int32_t>(c >> 24) : 255;
      const int32_t m = row_weighed[t] ? w * opacity : w;
      r += m * static_cast<int32_t>(c & 0xFF);
      g += m * static_cast<int32_t>((c >> 8) & 0xFF);
      b += m * static_cast<int32_t>((c >> 16) & 0xFF);
      a += w * opacity;
    }
    v[0] = r, v[1] = g, v[2] = b, v[3] = a;
  };
  // The columns a new pixel takes are at most four neighbours, and move on
  // with it: each is made once, into a ring of four (a tap past a pixel's
  // count weighs 0, whatever its place holds).
  int32_t ring[4][4] = {};
  int32_t made = 0;
  Side::Walk across(across_);

  const bool weighed = alpha && weigh_;
  const int64_t whole = int64_t{kOne} * kOne;
  auto channel = [&](int64_t v, int64_t total) {
    return static_cast<TColor>(std::clamp<int64_t>(total > 0 ? Nearest(v, total) : 0, 0, 255));
  };
  for (int32_t x = 0; x < width_; ++x) {
    const Pixel& p = across.Next();
    for (; made < p.first + p.count; ++made) column(made, ring[made & 3]);
    int64_t r = 0, g = 0, b = 0, a = 0;
    for (int32_t j = 0; j < 4; ++j) {
      const int32_t* v = ring[(p.first + j) & 3];
      const int64_t w = p.weight[j];
      r += w * v[0], g += w * v[1], b += w * v[2], a += w * v[3];
    }
    TColor out;
    if (weighed) {
      // Colours over the opacity they carry (times 255 in the sums).
      const int64_t opacity = a;
      out = channel(r, opacity) | (channel(g, opacity) << 8) | (channel(b, opacity) << 16);
      if (opacity <= 0) out = 0;
      out |= channel(opacity, whole) << 24;
    } else {
      out = channel(r, whole) | (channel(g, whole) << 8) | (channel(b, whole) << 16);
      if (alpha) out |= channel(a, whole) << 24;
    }
    out_[static_cast<size_t>(x)] = out;
  }
  if (alpha)
    next_.AlphaRow(k, out_.data());
  else
    next_.Row(k, out_.data());
}

}  // namespace cli
