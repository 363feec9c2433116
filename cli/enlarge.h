// Resampling where a side grows: that side interpolated, so that an enlarged
// picture has smooth edges rather than its pixels' steps. A side that keeps
// its size keeps its pixels; a side that shrinks takes the area average, as
// all resampling does when no side grows: the Resampler (cli/resample.h)
// averages it to its new size first and hands the enlarger the rows of that
// size, so the enlarger only meets sides that grow or keep their size.
#pragma once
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
// by its opacity (a wholly transparent pixel's colour never shows).
class Enlarger {
 public:
  static constexpr int kOneBits = 12;
  static constexpr int32_t kOne = int32_t{1} << kOneBits;  // a weight of 1

  Enlarger(image::RowSink& next, int32_t source_width, int32_t source_height, int32_t width, int32_t height,
           bool weigh, Interpolation filter = Interpolation::Cubic);

  // The source row that comes `index`-th, with opacity (`alpha`) or without.
  void Take(int32_t index, int32_t y, const image::TColor* pixels, bool alpha);

  // How each new pixel of a side of `to` pixels is made from a side of
  // `from`: taps (source pixel, weight) whose weights add up to kOne. Where
  // the side shrinks, the area average in kOne-ths, which only fits a few
  // source pixels a new pixel (the enlarger never shrinks a side).
  struct Taps {
    std::vector<int32_t> first;   // by new pixel: the index of its first tap
    std::vector<int32_t> source;  // by tap
    std::vector<int32_t> weight;
  };
  static Taps SideTaps(int32_t from, int32_t to, Interpolation filter);

 private:
  void Emit(int32_t y_out, bool alpha);

  image::RowSink& next_;
  int32_t source_height_, width_, height_;
  bool weigh_;
  bool first_top_ = true;  // rows come top down
  Taps across_, down_;
  // Source rows resampled across, kept until no new row needs them (at most
  // the four of the cubic, and the next one coming in): four
  // values (red, green, blue, opacity; or the colours times the opacity and
  // the opacity) a pixel, times kOne.
  std::vector<std::vector<int64_t>> rows_;
  std::vector<int32_t> row_of_;  // the source row each kept row holds, -1 none
  int32_t next_out_ = 0;         // new rows in the order they go out
  std::vector<image::TColor> out_;
};

}  // namespace cli
