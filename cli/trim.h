// Cutting a picture to its motif: the motif's bounding box, the part of a
// mask inside a box, and a sink that passes on only the pixels inside one.
#pragma once
#include <cstdint>
#include <optional>

#include "conversion/mask.h"
#include "image/rowsink.h"

namespace cli {

// Columns Left <= x < Right, rows Top <= y < Bottom.
struct Box {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool operator==(const Box&) const = default;
};

// The smallest box that holds every set pixel; an empty box for a mask
// without one.
Box MotifBox(const conversion::DarkMask& mask);

// The pixels of `mask` inside `box` (which lies within it), as a mask of the
// box's size.
conversion::DarkMask Cut(const conversion::DarkMask& mask, const Box& box);

// Sits between a decoder and `next` and hands on only the pixels inside
// `box`, as the rows of a picture of the box's size; the box must lie within
// the picture. Rows come to `next` in the order the file stores them, as
// colours.
class CropSink : public image::RowSink {
 public:
  CropSink(image::RowSink& next, const Box& box) : next_(next), box_(box) {}
  void Resolution(uint32_t x_per_metre, uint32_t y_per_metre) override { next_.Resolution(x_per_metre, y_per_metre); }
  void Begin(int32_t width, int32_t height) override;
  void Row(int32_t y, const image::TColor* pixels) override;
  bool TakesAlpha() const override { return next_.TakesAlpha(); }
  void AlphaRow(int32_t y, const image::TColor* pixels) override;

 private:
  image::RowSink& next_;
  Box box_;
};

}  // namespace cli
