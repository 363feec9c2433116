// The pixel data of a BMP file, decoded row by row into a sink.
#pragma once
#include "platform/bmp/header.h"
#include "platform/bmp/reader.h"
#include "platform/rowsink.h"

namespace platform::bmp {

// Delivers every row of the picture `h` describes, reading its pixel data
// from `in`, which ReadHeader left at their first byte.
void DecodeRows(Reader& in, const Header& h, RowSink& sink);

}  // namespace platform::bmp
