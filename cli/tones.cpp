/*
 * Counts pixels by the sum of their three colour bytes as rows stream in, then finds the limit
 * that best splits those sums in two. Begin must come before the rows, as it sets how many pixels
 * of each are read. SplitTones needs the finished counts and goes through them twice: for the mean
 * and variance, then to try each limit with running totals.
 */
#include "cli/tones.h"

namespace cli {

namespace {

// The top byte, the opacity, is left out; three bytes of 255 give the largest sum, 765.
int Sum(image::TColor c) { return static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)); }

}  // namespace

void ToneHistogram::Begin(int32_t width, int32_t height) {
  width_ = width;
  pixels_ = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

void ToneHistogram::Row(int32_t, const image::TColor* pixels) {
  for (int32_t x = 0; x < width_; ++x) ++counts_[static_cast<size_t>(Sum(pixels[x]))][x & 3];
  counted_ += static_cast<uint64_t>(width_);
}

uint64_t ToneHistogram::Count(int sum) const {
  const std::array<uint64_t, 4>& c = counts_[static_cast<size_t>(sum)];
  return c[0] + c[1] + c[2] + c[3];
}

void ToneHistogram::AlphaRow(int32_t y, const image::TColor* pixels) {
  if (!opaque_only_) return Row(y, pixels);
  for (int32_t x = 0; x < width_; ++x) {
    if ((pixels[x] >> 24) < 128) continue;  // background, as for the motif
    ++counts_[static_cast<size_t>(Sum(pixels[x]))][x & 3];
    ++counted_;
  }
}

// With nothing counted this ends at kMaxLimit and Lightest at 0, so the total has to be checked
// first.
int ToneHistogram::Darkest() const {
  int sum = 0;
  while (sum < image::DarkRule::kMaxLimit && !Count(sum)) ++sum;
  return sum;
}

int ToneHistogram::Lightest() const {
  int sum = image::DarkRule::kMaxLimit;
  while (sum > 0 && !Count(sum)) --sum;
  return sum;
}

std::optional<ToneSplit> SplitTones(const ToneHistogram& tones) {
  const uint64_t total = tones.Counted();
  if (total == 0 || tones.Darkest() == tones.Lightest()) return std::nullopt;
  double sum = 0, squares = 0;
  for (int v = 0; v <= image::DarkRule::kMaxLimit; ++v) {
    sum += static_cast<double>(v) * static_cast<double>(tones.Count(v));
    squares += static_cast<double>(v) * v * static_cast<double>(tones.Count(v));
  }
  const double n = static_cast<double>(total), mean = sum / n;
  // Between the class of the sums up to t (count k, sum s) and the rest, the
  // variance is (mean k - s)^2 / (k (n - k)); a limit where no pixel lies
  // gives exactly the value of the one before it.
  double best = -1, best_k = 0, best_s = 0;
  int first = 0, last = 0;
  bool on_best = false;
  uint64_t k = 0;
  double s = 0;
  for (int t = 0; t < image::DarkRule::kMaxLimit; ++t) {
    k += tones.Count(t);
    s += static_cast<double>(t) * static_cast<double>(tones.Count(t));
    // One class would be empty here and the formula below would divide by zero.
    if (k == 0 || k == total) {
      on_best = false;
      continue;
    }
    const double kd = static_cast<double>(k), d = mean * kd - s;
    const double between = d * d / (kd * (n - kd));
    if (between > best) {
      best = between, best_k = kd, best_s = s, first = last = t, on_best = true;
    } else if (on_best && between == best) {
      last = t;
    } else {
      // A lower value ends the plateau, so that an equal one further on cannot stretch it across
      // the dip.
      on_best = false;
    }
  }
  if ((sum - best_s) / (n - best_k) - best_s / best_k < kLeastContrast) return std::nullopt;
  ToneSplit split;
  // With ten pixels each of sums 100 and 700, the limits 100 to 699 tie, and the middle is (100 +
  // 699) / 2 = 399.
  split.Limit = (first + last) / 2;
  const double variance = squares / n - mean * mean;
  split.Separation = variance > 0 ? best / variance : 0;
  return split;
}

}  // namespace cli
