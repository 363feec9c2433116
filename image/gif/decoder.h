// GIF pictures, read through the system's GIF decoder: giflib where the
// program is built against it (giflib.cpp), the Windows Imaging Component on
// Windows.
#pragma once
#include <cstdint>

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

}  // namespace image::gif
