// The tones of a picture: how many of its pixels have each sum of red, green
// and blue, and the threshold that splits them best.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "image/darkrule.h"
#include "image/rowsink.h"

namespace cli {

// Counts the pixels of each sum 0 to 765, as the dark test sees them: where
// opacity counts (`opaque_only`), only the pixels at least half opaque, the
// others being background whatever their colour.
class ToneHistogram : public image::RowSink {
 public:
  explicit ToneHistogram(bool opaque_only) : opaque_only_(opaque_only) {}
  void Begin(int32_t width, int32_t height) override;
  void Row(int32_t y, const image::TColor* pixels) override;
  bool TakesAlpha() const override { return opaque_only_; }
  void AlphaRow(int32_t y, const image::TColor* pixels) override;

  uint64_t Count(int sum) const;
  uint64_t Counted() const { return counted_; }  // the pixels counted
  uint64_t Pixels() const { return pixels_; }    // all the picture's, also those not counted
  // The least and the greatest sum counted; only when some pixel was.
  int Darkest() const;
  int Lightest() const;

 private:
  bool opaque_only_;
  int32_t width_ = 0;
  uint64_t pixels_ = 0, counted_ = 0;
  // Four counts of each sum, for pixels 4k, 4k + 1, ... of a row: a run of
  // one colour then adds to four counters in turn, not to one again and again.
  std::array<std::array<uint64_t, 4>, image::DarkRule::kMaxLimit + 1> counts_{};
};

struct ToneSplit {
  int Limit = image::DarkRule::kDefaultLimit;  // the sums up to it are one class, those above the other
  // The classes' share of the variance of all sums, 0 to 1: 1 for a picture
  // of two colours, well below for one of many tones, such as a photo.
  double Separation = 0;
};

// Classes whose mean sums lie closer than this are one tone with its noise
// (a colour and the slight variations of its anti-aliased or compressed
// pixels), not two.
constexpr double kLeastContrast = 48;

// Otsu's threshold: the limit for which the two classes of sums, those up to
// it and those above, differ most (the largest variance between them). Where
// several limits give it, as all do between two tones that no pixel lies
// between, the one in the middle. Nothing for a picture of one tone: fewer
// than two sums, or classes closer than kLeastContrast.
std::optional<ToneSplit> SplitTones(const ToneHistogram& tones);

// At least this separation makes a picture two-toned: drawn art, not a photo.
constexpr double kTwoTones = 0.9;

}  // namespace cli
