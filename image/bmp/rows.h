// The pixel data of a BMP file, decoded row by row into a sink.
#pragma once
#include "image/bmp/header.h"
#include "image/bmp/reader.h"
#include "image/rowsink.h"

namespace image::bmp {

// Delivers every row of the picture `h` describes, reading its pixel data
// from `in`, which ReadHeader left at their first byte.
void DecodeRows(Reader& in, const Header& h, RowSink& sink);

}  // namespace image::bmp
