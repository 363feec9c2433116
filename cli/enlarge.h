// Resampling where a side grows: that side interpolated, so that an enlarged
// picture has smooth edges rather than its pixels' steps. A side that keeps
// its size keeps its pixels; a side that shrinks takes the area average, as
// all resampling does when no side grows: the Resampler (cli/resample.h)
// averages it to its new size first and hands the enlarger the rows of that
// size, so the enlarger only meets sides that grow or keep their size.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/picture.h"
#include "image/rowsink.h"

namespace cli {

// The filter a growing side is interpolated with. Catmull-Rom's cubic keeps
// an edge as sharp as it was and places it where the colours cross between
// the pixels; the plain linear one makes the same crossings with corners
// between pixels.
enum class Interpolation { Linear, Cubic };

// Takes the rows of a source_width x source_height picture, in the order the
// decoder gives them (top down or bottom up), and hands `next` the rows of a
// width x height one, in the same order; neither side may shrink. Integer arithmetic throughout, so
// that every build gives the same colours. With `weigh`, each colour counts
// by its opacity (a wholly transparent pixel's colour never shows). Each new
// row is interpolated down first, on the source rows it takes, and then
// across into the row, so that what is kept is those source rows and the new
// row: nothing else grows with the new width or height.
class Enlarger {
 public:
  static constexpr int kOneBits = 12;
  static constexpr int32_t kOne = int32_t{1} << kOneBits;  // a weight of 1
  // The most a new pixel's weights add up to without their signs, so that
  // a colour times an opacity times them fits 32 bits.
  static constexpr int32_t kMostWeight = 2 * kOne;
  static_assert(int64_t{255} * 255 * kMostWeight <= INT32_MAX);

  Enlarger(image::RowSink& next, int32_t source_width, int32_t source_height, int32_t width, int32_t height,
           bool weigh, Interpolation filter = Interpolation::Cubic);

  // The source row that comes `index`-th, with opacity (`alpha`) or without.
  void Take(int32_t index, int32_t y, const image::TColor* pixels, bool alpha);

  // How each new pixel of a side of `to` pixels is made from a side of
  // `from`: taps (source pixel, weight) whose weights add up to kOne. Where
  // the side shrinks, the area average in kOne-ths, which only fits a few
  // source pixels a new pixel (the enlarger never shrinks a side). The plain
  // list of every tap; Side gives the same taps of a side that grows or keeps
  // its size without keeping them.
  struct Taps {
    std::vector<int32_t> first;   // by new pixel: the index of its first tap
    std::vector<int32_t> source;  // by tap
    std::vector<int32_t> weight;
  };
  static Taps SideTaps(int32_t from, int32_t to, Interpolation filter);

  // The taps of one new pixel: source pixels first, first + 1, ... (count of
  // them, at most four) with their weights, which add up to kOne; the
  // weights past count are 0.
  struct Pixel {
    int32_t first = 0, count = 0;
    int32_t weight[4] = {0, 0, 0, 0};
  };

  // A side that grows or keeps its size, made as SideTaps makes it, in a
  // fixed room however long the side: a new pixel's weights depend only on
  // where its centre falls between two source pixels (kOne + 1 places), so
  // they are kept once for each place; only a pixel near an end, whose taps
  // meet there, has its weights worked out each time.
  class Side {
   public:
    Side(int32_t from, int32_t to, Interpolation filter);
    // The taps of new pixel x.
    Pixel At(int32_t x) const;
    // The most source pixels one new pixel takes.
    int32_t MostTaps() const { return std::min(from_, reach_); }

    // New pixels 0, 1, 2, ... in turn, with no division a pixel.
    class Walk {
     public:
      explicit Walk(const Side& side);
      // The taps of the next new pixel, good until the next call.
      const Pixel& Next() {
        const Side& s = side_;
        if (s.inner_.empty()) {  // the side keeps its size
          pixel_.first = x_++;
          return pixel_;
        }
        const int64_t lo = i_ - s.behind_;
        if (lo >= 0 && lo + s.reach_ <= s.from_) {
          pixel_ = s.inner_[static_cast<size_t>(place_)];
          pixel_.first = static_cast<int32_t>(lo);
        } else {
          pixel_ = s.Make(i_, place_);
        }
        // The next centre is 2 from / den further on, less than a source
        // pixel (the side grows); the rounding's numerator grows by 4 from kOne.
        ++x_;
        r_ += 2 * int64_t{s.from_};
        place_ += s.place_step_;
        remainder_ += s.remainder_step_;
        if (remainder_ >= 2 * s.den_) remainder_ -= 2 * s.den_, ++place_;
        if (r_ >= s.den_) r_ -= s.den_, ++i_, place_ -= kOne;  // into the next source pixel
        return pixel_;
      }

     private:
      const Side& side_;
      Pixel pixel_;
      int32_t x_ = 0;
      // The centre of the next new pixel is at i_ + r_ / den source pixels
      // (0 <= r_ < den); its place between i_ and i_ + 1 is place_ kOne-ths,
      // with remainder_ over 2 den left of the rounding.
      int64_t i_ = 0, r_ = 0, place_ = 0, remainder_ = 0;
    };

   private:
    Pixel Make(int64_t i, int64_t place) const;

    int32_t from_, to_;
    Interpolation filter_;
    int32_t reach_;              // taps a pixel away from the ends: 1, 2 or 4
    int32_t behind_;             // of them before the pixel the centre is in
    int64_t den_;                // 2 to: the centres are in 1 / den source pixels
    int64_t place_step_, remainder_step_;  // 4 from kOne over 2 den
    std::vector<Pixel> inner_;   // by place: the taps of a pixel away from the ends, from its first
  };

 private:
  void Emit(int32_t y_out, bool alpha);

  image::RowSink& next_;
  int32_t source_height_, width_, height_;
  bool weigh_;
  bool first_top_ = true;  // rows come top down
  Side across_, down_;
  // The source rows kept until no new row needs them: as many as one new
  // row takes (the rows coming in go into the place of one no longer
  // needed), each with whether it came with opacity.
  std::vector<std::vector<image::TColor>> rows_;
  std::vector<int32_t> row_of_;  // the source row each kept row holds, -1 none
  std::vector<char> row_alpha_;
  int32_t next_out_ = 0;         // new rows in the order they go out
  std::vector<image::TColor> out_;
};

}  // namespace cli
