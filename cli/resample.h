// Sizing a picture for the board: the pixel count a size request gives, and
// the resampling of the rows to it on their way to the motif's mask.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "cli/enlarge.h"
#include "cli/options.h"
#include "image/picture.h"
#include "image/rowsink.h"

namespace cli {

struct PixelSize {
  int64_t Width = 0;
  int64_t Height = 0;
};

// The pixels a picture of width x height is resampled to, at `pitch` board
// units a pixel: for a side in mm, the whole number of pitches nearest to
// it, at least 1, and the other side in proportion; for a resolution, each
// side's length turned into pixels the same way. `x_per_metre` and
// `y_per_metre` are the file's own resolution (0: none). Exact integer
// arithmetic, so every build gives the same count. Raises platform::Exception
// for --dpi file when the file stores no resolution.
PixelSize TargetSize(const SizeRequest& request, int pitch, int32_t width, int32_t height, uint32_t x_per_metre,
                     uint32_t y_per_metre);

// The samples a side of `source` pixels is traced on for --outline when the
// board gives it `board` pixels at `pitch`: the picture's own pixels, but no
// more than kOutlineSamplesPerUnit a board unit (a finer picture is averaged
// down to that, still finer than the file places an end); where the picture
// has fewer pixels than the board, that many samples a board unit too, so
// that an enlarged picture is traced on its interpolated colours and not on
// its pixel steps. A source of 0 pixels is drawn at whatever size is asked
// for (vector art) and gets kOutlineSamplesPerUnit. The grid stays below
// kMaxOutlineSamples samples where it is interpolated: fewer samples a board
// unit on a very large board, never fewer than the board's pixels.
constexpr int kOutlineSamplesPerUnit = 2;
constexpr uint64_t kMaxOutlineSamples = uint64_t{1} << 26;
PixelSize OutlineGrid(PixelSize board, int pitch, int64_t source_width, int64_t source_height);

// The pixels an SVG whose own size is width x height CSS pixels (1/96 inch)
// is drawn at, at `pitch` board units a pixel: without a size request, its
// own size; for a side in mm, that side as for a picture and the other in
// proportion; for --dpi N, its own size taken as N pixels an inch (--dpi file:
// its own size). Each side is rounded to the nearest, at least 1.
PixelSize DrawingSize(const SizeRequest& request, int pitch, double width, double height);

// Sits between a decoder and the sink that builds the motif: it learns the
// picture's size (and resolution) first, works out the new size, and hands
// `next` rows of that size. Where no side grows, each new pixel takes the
// area-weighted average of the red, green, blue and opacity of the source
// pixels it covers, rounded to the nearest; a side that grows is interpolated
// instead (cli/enlarge.h), so that an enlarged picture has smooth edges. Where
// one side grows and the other shrinks, the shrinking side is averaged first,
// the same way, and the rows of that size are then interpolated along the
// other. Rows stream through, so it holds a few rows, not the picture.
// With `opacity_weighs_colours` (transparency counts as background) each
// source pixel's colour also counts by its opacity, so that the colour a
// transparent pixel happens to store never shows: a new pixel that is half
// transparent black and half opaque white is half opaque white, not grey.
// When the new size is the picture's own, rows pass through untouched, by the
// fastest way `next` takes them.
class Resampler : public image::RowSink {
 public:
  // Which size the rows are resampled to: the board's pixels, or the grid
  // --outline traces on (OutlineGrid) over the same board.
  enum class Grid { Board, Outline };

  Resampler(image::RowSink& next, const SizeRequest& request, int pitch, bool opacity_weighs_colours = false,
            Grid grid = Grid::Board)
      : next_(next), request_(request), pitch_(pitch), weigh_(opacity_weighs_colours), grid_(grid) {}

  void Resolution(uint32_t x_per_metre, uint32_t y_per_metre) override;
  // Raises EPictureTooLarge when the new size passes the converter's limits.
  void Begin(int32_t width, int32_t height) override;
  void Row(int32_t y, const image::TColor* pixels) override;
  bool TakesAlpha() const override { return next_.TakesAlpha(); }
  void AlphaRow(int32_t y, const image::TColor* pixels) override;
  image::TColor* ColourRow(int32_t y) override { return passing_ ? next_.ColourRow(y) : nullptr; }
  std::optional<image::DarkRule> DarkRowRule() const override {
    return passing_ ? next_.DarkRowRule() : std::nullopt;
  }
  uint64_t* DarkRow(int32_t y) override { return next_.DarkRow(y); }

  int32_t SourceWidth() const { return source_width_; }
  int32_t SourceHeight() const { return source_height_; }
  bool Resampled() const { return !passing_; }
  // The board's pixels, whichever grid the rows are resampled to.
  PixelSize Board() const { return board_; }

 private:
  void Take(int32_t y, const image::TColor* pixels, bool alpha);
  void Emit(bool alpha);

  // Hands the averaged rows on to the enlarger, in the order they come.
  class ToEnlarger : public image::RowSink {
   public:
    explicit ToEnlarger(Enlarger& enlarger) : enlarger_(enlarger) {}
    void Begin(int32_t, int32_t) override {}
    void Row(int32_t y, const image::TColor* pixels) override { enlarger_.Take(taken_++, y, pixels, false); }
    void AlphaRow(int32_t y, const image::TColor* pixels) override { enlarger_.Take(taken_++, y, pixels, true); }

   private:
    Enlarger& enlarger_;
    int32_t taken_ = 0;
  };

  image::RowSink& next_;
  std::optional<Enlarger> enlarger_;  // where a side grows
  std::optional<ToEnlarger> to_enlarger_;  // where the other side shrinks: averaged first
  image::RowSink* averaged_ = nullptr;  // where the averaged rows go: next_ or to_enlarger_
  SizeRequest request_;
  int pitch_;
  bool weigh_;
  Grid grid_;
  PixelSize board_;
  uint32_t x_per_metre_ = 0, y_per_metre_ = 0;
  int32_t source_width_ = 0, source_height_ = 0;
  int32_t width_ = 0, height_ = 0;  // the new size
  int32_t average_width_ = 0, average_height_ = 0;  // the size the area average gives
  bool passing_ = true;

  // Across, in units of 1 / gcd: a source pixel is `column_units_` long, a
  // new pixel `new_column_units_` (source_width_ / gcd); each piece of a
  // source pixel that falls into one new pixel is a step, which EachStep
  // hands on as (source column, new column, length).
  template <typename F>
  void EachStep(F&& step) const;
  uint64_t column_units_ = 0, new_column_units_ = 0;
  // Down, the same: a source row is row_units_ long, a new row new_row_units_.
  uint64_t row_units_ = 0, new_row_units_ = 0;
  uint64_t total_ = 0;          // the weight of one new pixel, across times down
  double inverse_total_ = 0;

  int32_t rows_seen_ = 0;       // source rows taken, in the order they came
  int32_t first_y_ = -1;        // the first row's y: 0 top down, the last bottom up
  int32_t next_new_row_ = 0;    // in the order rows come
  std::vector<uint32_t> across_;  // one source row resampled across: 4 sums a new pixel
  std::vector<uint64_t> weighed_;  // the same with colours times opacity, which needs 64 bits
  std::vector<uint64_t> open_;    // the new row still collecting: 4 sums a pixel
  std::vector<image::TColor> out_;
};

}  // namespace cli
