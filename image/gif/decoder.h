// GIF pictures, read through the system's GIF decoder: giflib where the
// program is built against it (giflib.cpp), the Windows Imaging Component on
// Windows.
#pragma once
#include <cstdint>
#include <vector>

#include "image/delivery.h"
#include "image/picture.h"
#include "image/rowsink.h"
#include "platform/source.h"

namespace image::gif {

// Decodes the first frame of a GIF file (GIF87a or GIF89a, interlaced or
// not) and delivers it to `sink` as a viewer first shows it: a picture of the
// logical screen's size (grown to hold the frame where the frame reaches past
// it), the frame at its place. The frame's transparent colour (its graphic
// control extension) and the screen outside the frame are transparent: such
// pictures come through AlphaRow when the sink takes alpha, with opacity 0
// there and 255 elsewhere; the others, and every picture for a sink that does
// not take alpha, as colours or dark bits: the colours the file stores, the
// transparent colour's own and, outside the frame, the screen's background
// colour. An index past its colour table is black. Later frames are not read. Width x height is checked against
// max_pixels and kMaxPictureSide before anything in proportion to them is
// allocated. Raises EInvalidGraphic ("GIF image is not valid", with the
// reason as its detail), EPictureTooLarge or EOutOfMemory.
void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels);

// The error of a file that is no valid GIF, with `reason` as its detail.
[[noreturn]] void Fail(const char* reason);

// What the records up to the first frame's image data say, as both readers
// find them.
struct FirstFrame {
  int32_t screen_width = 0, screen_height = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;  // the frame on the screen
  bool interlaced = false;
  TColor palette[256] = {};  // the frame's colours: its own table, else the screen's
  TColor screen[256] = {};   // the screen's table, for its background colour
  unsigned background = 0;   // the screen's background index
  int transparent = -1;      // of the last graphic control block; -1: none
};

// A colour table of `count` entries of 3 bytes (red, green, blue), every
// index past its end opaque black; opaque colours.
void ColourTable(const uint8_t* rgb, int count, TColor (&table)[256]);

// Turns a first frame into the picture Decode describes, row by row. The
// constructor checks the picture's size (a frame of no pixels, a side past
// kMaxPictureSide, more than max_pixels); Begin begins the sink and delivers
// the rows above the frame; FrameRow then takes the frame's rows as colour
// indices, top first, and Finish delivers the rows below it.
class ScreenWriter {
 public:
  ScreenWriter(RowSink& sink, const FirstFrame& frame, uint64_t max_pixels);
  void Begin();
  void FrameRow(const uint8_t* indices);
  void Finish();

 private:
  RowSink& sink_;
  FirstFrame f_;
  Delivery delivery_;
  int32_t width_ = 0, height_ = 0;
  int32_t y_ = 0;  // the next row of the picture
  std::vector<TColor> row_, empty_;
};

}  // namespace image::gif
