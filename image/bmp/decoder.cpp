/*
 * Decodes a bitmap in two steps over one Reader: ReadHeader leaves it at the first pixel byte, and
 * DecodeRows streams from there into the sink. Failures found in the data go through Fail, which
 * turns an Error into the exception callers see.
 */
#include "image/bmp/decoder.h"

#include <new>

#include "image/bmp/header.h"
#include "image/bmp/reader.h"
#include "image/bmp/rows.h"
#include "platform/errors.h"

namespace image::bmp {

const char* ErrorText(Error error) {
  switch (error) {
    case Error::Truncated: return "the file ends before its pixel data";
    case Error::Malformed: return "malformed header or data";
    case Error::Unsupported: return "unsupported kind of bitmap";
    case Error::BadSize: return "width or height zero or negative";
    case Error::BadOffset: return "pixel data offset outside the file";
    case Error::BadMasks: return "invalid colour masks";
    case Error::BadCompression: return "compression does not fit the bit count";
    case Error::BadRle: return "run-length data leave the picture";
  }
  return "";
}

void Fail(Error e) { throw platform::EInvalidGraphic::Bitmap(ErrorText(e)); }

void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels) {
  try {
    Reader in(source);
    // Must come first: the picture's size is checked here, before DecodeRows allocates a row or
    // calls Begin on the sink.
    const Header header = ReadHeader(in, max_pixels);
    DecodeRows(in, header, sink);
  } catch (const std::bad_alloc&) {
    // Row buffers of a long side may not fit a 32-bit process.
    throw platform::EOutOfMemory();
  }
}

}  // namespace image::bmp
