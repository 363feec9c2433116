// The Windows bitmap (BMP/DIB) decoder.
#pragma once
#include <cstdint>

#include "image/rowsink.h"
#include "platform/source.h"

namespace image::bmp {

enum class Error {
  Truncated,      // the file ends before the header, palette or pixel data do
  Malformed,      // a header field that no bitmap has
  Unsupported,    // a valid kind of bitmap that Windows does not draw (JPEG, PNG, OS/2 Huffman)
  BadSize,        // width or height zero or negative
  BadOffset,      // the pixel data start inside the header or after the file
  BadMasks,       // bit-field masks zero, not contiguous or overlapping
  BadCompression, // compression that does not go with the bit count
  BadRle,         // run-length data that leave the picture
};
const char* ErrorText(Error error);  // the reason, for the command line

// Decodes a whole BMP file: validates the header and every size against the
// file before it allocates, then delivers the rows to `sink`.
// Raises EInvalidGraphic ("Bitmap image is not valid", with the reason as its
// detail), EPictureTooLarge beyond the limits of CheckPictureSize (with
// max_pixels), or EOutOfMemory.
void Decode(platform::ByteSource& source, RowSink& sink, uint64_t max_pixels);

}  // namespace image::bmp
