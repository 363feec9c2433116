// What both GIF readers share.
#include "image/gif/decoder.h"

#include <algorithm>

#include "platform/errors.h"

namespace image::gif {

void Fail(const char* reason) { throw platform::EInvalidGraphic(u"GIF image is not valid", reason); }

// Indices from count up give opaque black, so every byte value finds a colour.
void ColourTable(const uint8_t* rgb, int count, TColor (&table)[256]) {
  std::fill(std::begin(table), std::end(table), 0xFF000000u);
  for (int i = 0; i < count && i < 256; ++i)
    table[i] = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]) | 0xFF000000u;
}

ScreenWriter::ScreenWriter(RowSink& sink, const FirstFrame& frame, uint64_t max_pixels) : sink_(sink), f_(frame) {
  if (f_.width <= 0 || f_.height <= 0 || f_.left < 0 || f_.top < 0) Fail("a frame of width or height zero");
  // The screen, grown to hold the frame.
  const int64_t width = std::max<int64_t>(f_.screen_width, int64_t{f_.left} + f_.width);
  // Added in 64 bits, as top plus height can pass INT32_MAX; top 90 and height 20 grow a screen of
  // 100 rows to 110.
  const int64_t height = std::max<int64_t>(f_.screen_height, int64_t{f_.top} + f_.height);
  CheckPictureSize(width, height, max_pixels, "GIF image");
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
}

void ScreenWriter::Begin() {
  const bool keyed = f_.transparent >= 0 && f_.transparent < 256;
  const bool covers = f_.left == 0 && f_.top == 0 && f_.width == width_ && f_.height == height_;
  sink_.Begin(width_, height_);
  // A frame that leaves part of the screen bare needs alpha even with no transparent index.
  delivery_ = DeliveryFor(sink_, keyed || !covers);
  // Outside the frame: transparent, or the screen's background colour.
  const TColor outside = delivery_.alpha ? 0 : f_.screen[static_cast<uint8_t>(f_.background)] & 0xFFFFFF;
  if (keyed && delivery_.alpha) f_.palette[f_.transparent] &= 0xFFFFFF;
  if (!delivery_.alpha)
    for (TColor& c : f_.palette) c &= 0xFFFFFF;
  // FrameRow overwrites only the frame's columns, so the margins filled here hold for every row.
  row_.assign(static_cast<size_t>(width_), outside);
  empty_.assign(static_cast<size_t>(width_), outside);
  for (; y_ < f_.top; ++y_) DeliverRow(sink_, delivery_, y_, empty_.data(), empty_.size());
}

void ScreenWriter::FrameRow(const uint8_t* indices) {
  TColor* at = row_.data() + f_.left;
  for (int32_t x = 0; x < f_.width; ++x) at[x] = f_.palette[indices[x]];
  DeliverRow(sink_, delivery_, y_++, row_.data(), row_.size());
}

// Starts at y_, so rows the frame never delivered are filled like those below it.
void ScreenWriter::Finish() {
  for (; y_ < height_; ++y_) DeliverRow(sink_, delivery_, y_, empty_.data(), empty_.size());
}

}  // namespace image::gif
