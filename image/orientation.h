// Turning a picture upright: the eight orientations a photo's EXIF block
// names, as a row sink between a decoder and the sink that wants the
// picture as it is shown.
#pragma once
#include <cstdint>
#include <vector>

#include "image/picture.h"
#include "image/rowsink.h"

namespace image {

// The orientations, by what turns the stored picture upright:
//   1 nothing                        5 mirror along the diagonal from the top left
//   2 mirror left to right           6 turn a quarter clockwise
//   3 turn half round                7 mirror along the diagonal from the top right
//   4 mirror top to bottom           8 turn a quarter anticlockwise
// Any other value counts as 1.
constexpr bool IsOrientation(int orientation) { return orientation >= 1 && orientation <= 8; }
// Whether the upright picture's width is the stored height (5 to 8).
constexpr bool SwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

// The most bytes OrientingSink holds for orientations 5 to 8, which need the
// whole picture before the first upright row is known.
constexpr uint64_t kMaxTurnedBytes = uint64_t{1} << 30;

// Takes the rows of a stored picture and hands `next` those of the upright
// one. Orientation 1 passes everything through untouched, by whichever way
// `next` takes rows. 2 to 4 turn each row as it comes (3 and 4 then deliver
// the rows bottom first). 5 to 8 keep the picture and deliver every upright
// row, top first, when the last stored row has come: as dark bits, 1 bit a
// pixel, when the rows come as colours and `next` takes dark bits; else 4
// bytes a pixel, where `what` names the picture ("JPEG image") in the error
// of one that would take more than kMaxTurnedBytes. Rows keep the way they
// came: Row (or dark bits) or AlphaRow.
class OrientingSink : public RowSink {
 public:
  OrientingSink(RowSink& next, int orientation, const char* what);

  void Resolution(uint32_t x_per_metre, uint32_t y_per_metre) override;
  // Raises platform::Exception, when the first row comes, before holding a
  // picture of colours larger than kMaxTurnedBytes; EOutOfMemory when the
  // memory cannot be had.
  void Begin(int32_t width, int32_t height) override;
  void Row(int32_t y, const TColor* pixels) override { Take(y, pixels, false); }
  void AlphaRow(int32_t y, const TColor* pixels) override { Take(y, pixels, true); }
  bool TakesAlpha() const override { return next_.TakesAlpha(); }
  TColor* ColourRow(int32_t y) override { return passing_ ? next_.ColourRow(y) : nullptr; }
  std::optional<DarkRule> DarkRowRule() const override {
    return passing_ ? next_.DarkRowRule() : std::nullopt;
  }
  uint64_t* DarkRow(int32_t y) override { return next_.DarkRow(y); }

 private:
  void Take(int32_t y, const TColor* pixels, bool alpha);
  void Hold(bool alpha);
  void DeliverTurned(bool alpha);
  void DeliverTurnedBits();

  RowSink& next_;
  int orientation_;
  const char* what_;
  bool passing_;
  bool mirror_x_ = false, mirror_y_ = false;  // of the stored picture, before any transposing
  int32_t width_ = 0, height_ = 0;            // stored
  int32_t rows_ = 0;                          // stored rows taken
  ColourBuffer row_;                          // one turned row
  // 5 to 8: the stored picture, as colours or as the dark bits of `dark_`.
  ColourBuffer held_;
  std::optional<DarkRule> dark_;
  std::vector<uint64_t> held_bits_;
  size_t words_ = 0;                          // of a stored row of bits
};

}  // namespace image
